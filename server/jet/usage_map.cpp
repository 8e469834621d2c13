#include "usage_map.h"

#include "jet_format.h"

#include <map>

namespace tavrin::jet {
namespace {

constexpr int kMapRowSize = 69;
constexpr int kInlineBitmapAt = 5;   // after the map type and the first page it covers
constexpr quint32 kInlinePages = (kMapRowSize - kInlineBitmapAt) * 8;
constexpr int kPagePointers = (kMapRowSize - 1) / 4;
constexpr int kMapPageBitmapAt = 4;
constexpr quint32 kPagesPerMapPage = (kPageSize - kMapPageBitmapAt) * 8;

void setBit(QByteArray &bytes, int bitmapAt, quint32 bit) {
    const int at = bitmapAt + int(bit / 8);
    bytes[at] = char(quint8(bytes[at]) | 1 << (bit % 8));
}

} // namespace

QByteArray emptyMapRow() { return QByteArray(kMapRowSize, '\0'); }

QByteArray UsageMapWriter::mapRow(const std::vector<quint32> &pages) {
    QByteArray row(kMapRowSize, '\0');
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
        put32(row, 1 + 4 * int(range), nextMapPage_++);
        mapPages_.push_back(mapPage);
    }
    return row;
}

QByteArray globalFreeMap(quint32 pageCount) {
    QByteArray row(kMapRowSize, '\0');
    for (quint32 p = pageCount; p < kInlinePages; ++p)
        setBit(row, kInlineBitmapAt, p);
    return row;
}

} // namespace tavrin::jet
