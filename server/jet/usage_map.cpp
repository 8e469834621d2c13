/*
 * Builds and reads page usage maps, bitmaps in which a set bit marks one page of the file. The
 * row's first byte picks the form: type 0 keeps the bits in the row itself, type 1 keeps pointers
 * to separate map pages. mapRow() chooses the form and collects the map pages it fills, while
 * mappedPages() and locateMapBit() decode both. The writer's page counter runs on from row to row,
 * so rows built by one writer never share a map page.
 */
#include "usage_map.h"

#include "jet_format.h"

#include <map>

namespace tavrin::jet {
namespace {

constexpr int kInlineBitmapAt = 5;   // after the map type and the first page it covers
constexpr quint32 kInlinePages = (kMapRowSize - kInlineBitmapAt) * 8;
constexpr int kPagePointers = (kMapRowSize - 1) / 4;
constexpr int kMapPageBitmapAt = 4;
constexpr quint32 kPagesPerMapPage = (kPageSize - kMapPageBitmapAt) * 8;

// Bits count from the lowest of each byte: bit 10 with bitmapAt 5 sets 0x04 in byte 6. The OR
// keeps the bits already set, so a page listed twice does no harm.
void setBit(QByteArray &bytes, int bitmapAt, quint32 bit) {
    const int at = bitmapAt + int(bit / 8);
    bytes[at] = char(quint8(bytes[at]) | 1 << (bit % 8));
}

} // namespace

QByteArray emptyMapRow() { return QByteArray(kMapRowSize, '\0'); }

QByteArray UsageMapWriter::mapRow(const std::vector<quint32> &pages) {
    QByteArray row(kMapRowSize, '\0');
    // A single page at 512 or above moves the whole list to map pages; an empty list stays inline.
    bool inlineFits = true;
    for (quint32 p : pages)
        inlineFits = inlineFits && p < kInlinePages;
    if (inlineFits) {
        for (quint32 p : pages)
            setBit(row, kInlineBitmapAt, p);   // first page covered: 0
        return row;
    }
    row[0] = 0x01;
    std::map<quint32, QByteArray> byRange;
    for (quint32 p : pages) {
        QByteArray &mapPage = byRange[p / kPagesPerMapPage];
        if (mapPage.isEmpty()) {
            mapPage = QByteArray(kPageSize, '\0');
            mapPage[0] = char(kUsageMapPage);
            mapPage[1] = 0x01;
        }
        setBit(mapPage, kMapPageBitmapAt, p % kPagesPerMapPage);
    }
    static_assert(kMaxMappedPages == kPagePointers * kPagesPerMapPage);
    for (auto &[range, mapPage] : byRange) {
        Q_ASSERT(range < quint32(kPagePointers));   // callers stay below kMaxMappedPages
        // Range 1 has its pointer at byte 5; a range without pages keeps 0, which readers take as
        // no map page. Numbering and push_back go in step, so mapPages()[i] belongs at page
        // firstMapPage + i.
        put32(row, 1 + 4 * int(range), nextMapPage_++);
        mapPages_.push_back(mapPage);
    }
    return row;
}

bool locateMapBit(const QByteArray &mapRow, quint32 page, MapBit *bit) {
    if (mapRow.size() != kMapRowSize)
        return false;
    if (mapRow[0] == 0x00) {
        const quint32 first = get32(mapRow, 1);
        // Testing page < first beforehand keeps the unsigned subtraction from wrapping.
        if (page < first || page - first >= kInlinePages)
            return false;
        *bit = {0, kInlineBitmapAt + int((page - first) / 8), quint8(1 << ((page - first) % 8))};
        return true;
    }
    const quint32 range = page / kPagesPerMapPage;
    if (mapRow[0] != 0x01 || range >= quint32(kPagePointers))
        return false;
    const quint32 mapPage = get32(mapRow, 1 + 4 * int(range));
    if (mapPage == 0)
        return false;
    // Page 40000 is bit 7264 of range 1: byte 4 + 908 = 912, mask 0x01.
    const quint32 inRange = page % kPagesPerMapPage;
    *bit = {mapPage, kMapPageBitmapAt + int(inRange / 8), quint8(1 << (inRange % 8))};
    return true;
}

std::optional<std::vector<quint32>> mappedPages(const QByteArray &mapRow,
                                                const std::function<QByteArray(quint32)> &readMapPage) {
    auto collect = [](const QByteArray &bytes, int bitmapAt, quint32 firstPage, std::vector<quint32> &pages) {
        for (int at = bitmapAt; at < bytes.size(); ++at)
            for (int b = 0; b < 8; ++b)
                if (quint8(bytes[at]) & 1 << b)
                    pages.push_back(firstPage + quint32(at - bitmapAt) * 8 + quint32(b));
    };
    std::vector<quint32> pages;
    if (mapRow.size() != kMapRowSize)
        return std::nullopt;
    if (mapRow[0] == 0x00) {
        collect(mapRow, kInlineBitmapAt, get32(mapRow, 1), pages);
        return pages;
    }
    if (mapRow[0] != 0x01)
        return std::nullopt;
    for (int range = 0; range < kPagePointers; ++range) {
        const quint32 mapPage = get32(mapRow, 1 + 4 * range);
        if (mapPage == 0)
            continue;
        const QByteArray bytes = readMapPage(mapPage);
        if (bytes.size() != kPageSize || bytes[0] != char(kUsageMapPage))
            return std::nullopt;
        collect(bytes, kMapPageBitmapAt, quint32(range) * kPagesPerMapPage, pages);
    }
    return pages;
}

QByteArray globalFreeMap(quint32 pageCount) {
    QByteArray row(kMapRowSize, '\0');
    // With 512 pages or more the loop does not run and the row marks nothing.
    for (quint32 p = pageCount; p < kInlinePages; ++p)
        setBit(row, kInlineBitmapAt, p);
    return row;
}

} // namespace tavrin::jet
