/*
 * Builds and fills data pages held in memory. Row bytes grow down from the page's end while their
 * two-byte offsets grow up from the header, and the free space field holds the gap between them.
 */
#include "data_page.h"

#include "jet_format.h"

namespace tavrin::jet {
namespace {

constexpr int kFreeSpaceAt = 2;
constexpr int kOwnerAt = 4;
constexpr int kRowCountAt = 12;

} // namespace

quint32 dataPageOwner(const QByteArray &page) { return get32(page, kOwnerAt); }

int dataPageRowCount(const QByteArray &page) { return get16(page, kRowCountAt); }

QByteArray emptyDataPage(quint32 owner) {
    QByteArray page(kPageSize, '\0');
    page[0] = char(kDataPage);
    page[1] = 0x01;
    put16(page, kFreeSpaceAt, quint16(kPageSize - kDataPageHeader));
    put32(page, kOwnerAt, owner);
    return page;
}

// The extra 2 bytes are for the row's offset entry.
bool dataPageHasRoom(const QByteArray &page, int rowSize) {
    return dataPageRowCount(page) < kMaxRowsPerPage && get16(page, kFreeSpaceAt) >= rowSize + 2;
}

void addRowToDataPage(QByteArray &page, const QByteArray &row) {
    const int n = dataPageRowCount(page);
    // The new row ends where the previous one starts. A first row of 100 bytes starts at kPageSize
    // - 100 and lowers the free space by 102.
    const int end = n == 0 ? kPageSize : get16(page, kDataPageHeader + 2 * (n - 1));
    const int start = end - row.size();
    std::memcpy(page.data() + start, row.constData(), size_t(row.size()));
    put16(page, kDataPageHeader + 2 * n, quint16(start));
    put16(page, kRowCountAt, quint16(n + 1));
    put16(page, kFreeSpaceAt, quint16(start - kDataPageHeader - 2 * (n + 1)));
}

} // namespace tavrin::jet
