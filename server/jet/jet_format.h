#pragma once
// Constants of the Jet 4 file layout and the little-endian writers every page builder uses.
#include <QByteArray>
#include <QtGlobal>

#include <cstring>

namespace tavrin::jet {

constexpr int kPageSize = 4096;

enum PageType : quint8 {
    kHeaderPage = 0x00,
    kDataPage = 0x01,
    kTableDefinitionPage = 0x02,
    kUsageMapPage = 0x05,
};

// A row or table definition that must fit one page (data page header and one row offset).
constexpr int kDataPageHeader = 14;
constexpr int kMaxRowsPerPage = 255;   // row numbers are one byte in page pointers

// A fixed value that Jet 4 writes into every table and column definition.
constexpr quint32 kDefinitionStamp = 0x0659;

inline void put16(QByteArray &page, int at, quint16 v) {
    page[at] = char(v & 0xFF);
    page[at + 1] = char(v >> 8);
}

inline void put32(QByteArray &page, int at, quint32 v) {
    for (int i = 0; i < 4; ++i)
        page[at + i] = char((v >> (8 * i)) & 0xFF);
}

inline void putDouble(QByteArray &page, int at, double v) {
    quint64 bits;
    std::memcpy(&bits, &v, sizeof bits);
    for (int i = 0; i < 8; ++i)
        page[at + i] = char((bits >> (8 * i)) & 0xFF);
}

inline quint16 get16(const QByteArray &page, int at) {
    return quint16(quint8(page[at]) | quint8(page[at + 1]) << 8);
}

inline quint32 get32(const QByteArray &page, int at) {
    return quint32(get16(page, at)) | quint32(get16(page, at + 2)) << 16;
}

inline double getDouble(const QByteArray &page, int at) {
    quint64 bits = 0;
    for (int i = 7; i >= 0; --i)
        bits = bits << 8 | quint8(page[at + i]);
    double v;
    std::memcpy(&v, &bits, sizeof v);
    return v;
}

// Appends little-endian values to a growing buffer.
inline void append16(QByteArray &out, quint16 v) {
    out.append(char(v & 0xFF));
    out.append(char(v >> 8));
}

inline void append32(QByteArray &out, quint32 v) {
    append16(out, quint16(v & 0xFFFF));
    append16(out, quint16(v >> 16));
}

} // namespace tavrin::jet
