/*
 * Appends encoded rows to one table by changing only the pages concerned. PageFile holds those
 * pages in memory; append() checks the table, places the rows, and updates the usage maps and the
 * row count there. Only when all of that has succeeded does appendRowsInPlace have the pages
 * written: data pages first, then maps, then the table definition. A refusal during append()
 * therefore leaves the file as it was, while a failed write may not.
 */
#include "jet_append.h"

#include "data_page.h"
#include "jet_database.h"
#include "jet_format.h"
#include "usage_map.h"

#include <QFile>

#include <algorithm>
#include <cerrno>
#include <cstring>
#include <fcntl.h>
#include <map>
#include <optional>
#include <unistd.h>

namespace tavrin::jet {
namespace {

constexpr int kRowCountAt = 16;        // in a table definition page
constexpr int kUsedPagesMapAt = 55;
constexpr int kFreePagesMapAt = 59;
// For example, a stored offset of 0x4F80 means position 0x0F80 with a flag set.
constexpr int kRowOffsetMask = 0x1FFF; // the high bits of a row offset are flags

QString systemError(const char *what) {
    return QStringLiteral("%1: %2").arg(QLatin1String(what), QString::fromLocal8Bit(std::strerror(errno)));
}

// The file's pages, read when first asked for, changed in memory and written back (only the
// bytes that changed) in the order the caller needs; pages beyond the old end are new.
class PageFile {
public:
    // The descriptor stays the caller's, who opens and closes it.
    explicit PageFile(int fd) : fd_(fd) {}

    bool open(QString *error) {
        const off_t size = ::lseek(fd_, 0, SEEK_END);
        if (size < 0)
            return *error = systemError("cannot read the database"), false;
        // Page numbers are turned into file positions by multiplication, so a partial page at the
        // end would make new pages land in the wrong place.
        if (size == 0 || size % kPageSize != 0)
            return *error = QStringLiteral("the database is not a whole number of pages"), false;
        pageCount_ = quint32(size / kPageSize);
        return true;
    }

    // The page for changing; null with `error` beyond the end or when it cannot be read.
    QByteArray *page(quint32 number, QString *error) {
        // A page already loaded is returned with its changes so far. The pointer stays valid while
        // other pages are added, because std::map does not move its elements.
        auto found = pages_.find(number);
        if (found != pages_.end())
            return &found->second.now;
        if (number >= pageCount_)
            return *error = QStringLiteral("page %1 is beyond the end of the database").arg(number), nullptr;
        QByteArray bytes(kPageSize, '\0');
        if (::pread(fd_, bytes.data(), kPageSize, off_t(number) * kPageSize) != kPageSize)
            return *error = systemError("cannot read the database"), nullptr;
        // Two equal copies are kept, so that writeRange can later tell which bytes changed.
        return &pages_.emplace(number, Page{bytes, bytes}).first->second.now;
    }

    // The new page takes the first number beyond the end: with 20 pages it becomes page 20 and the
    // count 21. The file itself grows only when the page is written.
    quint32 addPage(const QByteArray &bytes) {
        pages_.emplace(pageCount_, Page{{}, bytes});
        return pageCount_++;
    }

    // Writes `first` pages first (in that order), then the others that changed.
    bool writeChanges(const std::vector<quint32> &first, const std::vector<quint32> &last, QString *error) {
        // Every number in either list must already be loaded or added, as write() looks it up with
        // at().
        for (quint32 number : first)
            if (!write(number, error))
                return false;
        // This pass skips the pages in `last`; those from `first` are already marked as written,
        // so write() returns at once for them.
        for (auto &[number, page] : pages_)
            if (std::find(last.begin(), last.end(), number) == last.end() && !write(number, error))
                return false;
        for (quint32 number : last)
            if (!write(number, error))
                return false;
        return ::fsync(fd_) == 0 || (*error = systemError("cannot flush the database"), false);
    }

private:
    struct Page {
        QByteArray before;   // empty for a new page
        QByteArray now;
        bool written = false;
    };

    // Trims equal bytes from both ends and writes the span between them in one call. If bytes 100
    // and 200 differ, bytes 100 to 200 are written, 101 in all; if nothing differs, nothing is
    // written. A new page has no `before` and is written whole. A short write counts as a failure.
    bool writeRange(const Page &page, quint32 number, int from, int to, QString *error) {
        while (from < to && page.before.size() == kPageSize && page.before[from] == page.now[from])
            ++from;
        while (from < to && page.before.size() == kPageSize && page.before[to - 1] == page.now[to - 1])
            --to;
        if (from < to && ::pwrite(fd_, page.now.constData() + from, size_t(to - from),
                                  off_t(number) * kPageSize + from) != to - from)
            return *error = systemError("cannot write the database"), false;
        return true;
    }

    // The body before the header: a page's header says what its body holds.
    bool write(quint32 number, QString *error) {
        Page &page = pages_.at(number);
        if (page.written)
            return true;
        page.written = true;
        // In a data page the row count is in the header, so a reader that sees the new count finds
        // the rows and their offsets already there.
        return writeRange(page, number, kDataPageHeader, kPageSize, error) &&
               writeRange(page, number, 0, kDataPageHeader, error);
    }

    int fd_;
    quint32 pageCount_ = 0;
    std::map<quint32, Page> pages_;
};

// A usage map row: the page holding it and where it starts there.
struct MapRowAt {
    quint32 page = 0;
    int offset = 0;
};

// Turns a packed pointer into a position: the low 8 bits are the row, the rest the page, so 0x0602
// is row 2 of page 6. The row must exist and have exactly the size of a map row, because markPage
// later changes bytes at that position without checking again.
bool findMapRow(PageFile &file, quint32 packed, MapRowAt *at, QString *error) {
    const quint32 number = packed >> 8;
    const int row = int(packed & 0xFF);
    const QByteArray *page = file.page(number, error);
    if (!page)
        return false;
    if (quint8((*page)[0]) != kDataPage || row >= dataPageRowCount(*page))
        return *error = QStringLiteral("a usage map row is missing"), false;
    const int start = get16(*page, kDataPageHeader + 2 * row) & kRowOffsetMask;
    // Rows are stored from the page's end downwards, so a row ends where the one before it starts,
    // and row 0 ends with the page.
    const int end = row == 0 ? kPageSize : get16(*page, kDataPageHeader + 2 * (row - 1)) & kRowOffsetMask;
    if (end - start != kMapRowSize)
        return *error = QStringLiteral("a usage map row has the wrong size"), false;
    *at = {number, start};
    return true;
}

// A copy of the row as it now stands in memory, with the bits set earlier in this run; empty, with
// `error` set, when the page cannot be had.
QByteArray mapRowBytes(PageFile &file, const MapRowAt &at, QString *error) {
    const QByteArray *page = file.page(at.page, error);
    return page ? page->mid(at.offset, kMapRowSize) : QByteArray();
}

// Sets or clears the bit for `page` in one usage map. The bit lies either in the map row itself
// or, when bit.mapPage is not 0, on a separate map page. No map page is created here, so a page
// that the existing map cannot reach is an error.
bool markPage(PageFile &file, const MapRowAt &at, quint32 page, bool on, QString *error) {
    MapBit bit;
    if (!locateMapBit(mapRowBytes(file, at, error), page, &bit))
        return *error = QStringLiteral("page %1 cannot be marked without new map pages").arg(page), false;
    QByteArray *holder = file.page(bit.mapPage != 0 ? bit.mapPage : at.page, error);
    if (!holder)
        return false;
    if (bit.mapPage != 0 && quint8((*holder)[0]) != kUsageMapPage)
        return *error = QStringLiteral("page %1 is no usage map page").arg(bit.mapPage), false;
    // Within the row the byte counts from the row's start, which has to be added; on a map page it
    // is used as it is.
    const int byte = bit.mapPage != 0 ? bit.byte : at.offset + bit.byte;
    const quint8 old = quint8((*holder)[byte]);
    (*holder)[byte] = char(on ? old | bit.mask : old & ~bit.mask);
    return true;
}

// Changes the pages in memory; `dataPages` gets the data pages the rows went to.
bool append(PageFile &file, quint32 definitionPage, quint32 rowsBefore,
            const std::vector<QByteArray> &rows, std::vector<quint32> *dataPages, QString *error) {
    // This pointer is used again at the end, after pages were added, which relies on PageFile
    // keeping its pages in place.
    QByteArray *definition = file.page(definitionPage, error);
    if (!definition)
        return false;
    if (quint8((*definition)[0]) != kTableDefinitionPage)
        return *error = QStringLiteral("page %1 is no table definition").arg(definitionPage), false;
    // A different count means the file is not in the state the caller knows, so this is checked
    // before anything is changed.
    if (get32(*definition, kRowCountAt) != rowsBefore)
        return *error = QStringLiteral("the table holds %1 rows, not %2")
                            .arg(get32(*definition, kRowCountAt)).arg(rowsBefore), false;
    MapRowAt used, withRoom, globalFree;
    if (!findMapRow(file, get32(*definition, kUsedPagesMapAt), &used, error) ||
        !findMapRow(file, get32(*definition, kFreePagesMapAt), &withRoom, error) ||
        !findMapRow(file, kGlobalUsagePage << 8, &globalFree, error))
        return false;
    const auto pagesWithRoom = mappedPages(mapRowBytes(file, withRoom, error), [&](quint32 n) {
        const QByteArray *page = file.page(n, error);
        return page ? *page : QByteArray();
    });
    // This writer leaves room only in a table's last page.
    if (!pagesWithRoom || pagesWithRoom->size() > 1)
        return *error = QStringLiteral("the table's map of pages with room is not as written"), false;
    // Stays empty when no page has room, as for a table without rows; the first row then opens a
    // new page.
    std::optional<quint32> last;
    if (!pagesWithRoom->empty())
        last = pagesWithRoom->front();
    for (const QByteArray &row : rows) {
        QByteArray *page = last ? file.page(*last, error) : nullptr;
        if (last && !page)
            return false;
        // The page number came from a map in the file, so the page's type and owner are checked
        // before a row is put there.
        if (page && (quint8((*page)[0]) != kDataPage || dataPageOwner(*page) != definitionPage))
            return *error = QStringLiteral("page %1 is no data page of the table").arg(*last), false;
        if (!page || !dataPageHasRoom(*page, row.size())) {
            const quint32 fresh = file.addPage(emptyDataPage(definitionPage));
            // All maps must follow the new page. If page 40 is full and page 57 is added, the used
            // map gains 57, and the map of pages with room loses 40 and gains 57, so it again
            // names a single page.
            if (!markPage(file, used, fresh, true, error) ||
                (last && !markPage(file, withRoom, *last, false, error)) ||
                !markPage(file, withRoom, fresh, true, error))
                return false;
            MapBit inGlobalMap;   // it names only the first pages; pages beyond are not free
            if (locateMapBit(mapRowBytes(file, globalFree, error), fresh, &inGlobalMap) &&
                !markPage(file, globalFree, fresh, false, error))
                return false;
            last = fresh;
            page = file.page(fresh, error);
            // A row that does not fit even an empty page would not fit any other, so the append
            // stops here.
            if (!dataPageHasRoom(*page, row.size()))
                return *error = QStringLiteral("a row does not fit a page"), false;
        }
        addRowToDataPage(*page, row);
        // Rows move only forward through the pages, so comparing with the last number is enough to
        // list each page once.
        if (dataPages->empty() || dataPages->back() != *last)
            dataPages->push_back(*last);
    }
    put32(*definition, kRowCountAt, rowsBefore + quint32(rows.size()));
    return true;
}

} // namespace

bool appendRowsInPlace(const QString &path, quint32 definitionPage, quint32 rowsBefore,
                       const std::vector<QByteArray> &rows, QString *error) {
    // Without O_CREAT a missing file is an error and is not created empty.
    const int fd = ::open(QFile::encodeName(path).constData(), O_RDWR | O_CLOEXEC);
    if (fd < 0)
        return *error = systemError("cannot open the database"), false;
    PageFile file(fd);
    std::vector<quint32> dataPages;
    // Rows first, then the maps that lead to them, the row count last.
    bool ok = file.open(error) && append(file, definitionPage, rowsBefore, rows, &dataPages, error) &&
              file.writeChanges(dataPages, {definitionPage}, error);
    // The descriptor is closed whatever happened, and a close error is reported only if nothing
    // failed before it.
    if (::close(fd) != 0 && ok) {
        ok = false;
        *error = systemError("cannot close the database");
    }
    return ok;
}

} // namespace tavrin::jet
