#pragma once
// Page usage maps: which pages belong to a table (or have room for its rows). A map row
// holds the bits itself for the first 512 pages of the file; beyond that it points to
// map pages of its own, each covering 32736 pages.
#include <QByteArray>

#include <functional>
#include <optional>
#include <vector>

namespace tavrin::jet {

// A map row's size in bytes: its type, its first page, then bits or map page pointers.
constexpr int kMapRowSize = 69;

// The pages a map row can name through its 17 map pages: the most a Jet 4 file holds.
constexpr quint32 kMaxMappedPages = 17 * (4096 - 4) * 8;

class UsageMapWriter {
public:
    // Map pages this writer needs are numbered from `firstMapPage` on.
    explicit UsageMapWriter(quint32 firstMapPage) : nextMapPage_(firstMapPage) {}

    // The map row that marks `pages`.
    QByteArray mapRow(const std::vector<quint32> &pages);

    // The map pages the rows so far point to, in page order.
    const std::vector<QByteArray> &mapPages() const { return mapPages_; }

private:
    quint32 nextMapPage_;
    std::vector<QByteArray> mapPages_;
};

// Where the bit of one page lives in an existing map row.
struct MapBit {
    quint32 mapPage = 0;   // the map page holding it; 0: the map row itself
    int byte = 0;          // in the map row or the map page
    quint8 mask = 0;
};

// False when the row cannot name `page`: beyond an inline row's pages, or in a range it
// has no map page for.
bool locateMapBit(const QByteArray &mapRow, quint32 page, MapBit *bit);

// The pages a map row marks; `readMapPage` gives the map pages a row of type 1 points to
// (an empty result for one that cannot be read, which makes the answer empty too).
std::optional<std::vector<quint32>> mappedPages(const QByteArray &mapRow,
                                                const std::function<QByteArray(quint32)> &readMapPage);

// A map row marking nothing.
QByteArray emptyMapRow();

// The file's global map of free pages: none of its `pageCount` pages is free, every
// page beyond the end that the map can name is.
QByteArray globalFreeMap(quint32 pageCount);

} // namespace tavrin::jet
