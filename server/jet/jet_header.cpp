#include "jet_header.h"

#include "jet_format.h"
#include "jet_text.h"

#include <array>
#include <cmath>

namespace tavrin::jet {
namespace {

constexpr int kMaskedStart = 0x18;
constexpr int kMaskedLength = 128;
constexpr int kVersionAt = 0x14;
constexpr int kPasswordAt = 0x42;
constexpr int kPasswordBytes = 2 * kMaxPasswordLength;
constexpr int kCreatedAt = 0x72;

// The RC4 keystream every Jet 4 header is masked with (key C7 DA 39 6B).
const std::array<quint8, kMaskedLength> &headerKeystream() {
    static const std::array<quint8, kMaskedLength> stream = [] {
        const quint8 key[4] = {0xC7, 0xDA, 0x39, 0x6B};
        std::array<quint8, 256> s;
        for (int i = 0; i < 256; ++i)
            s[i] = quint8(i);
        for (int i = 0, j = 0; i < 256; ++i) {
            j = (j + s[i] + key[i % 4]) & 0xFF;
            std::swap(s[i], s[j]);
        }
        std::array<quint8, kMaskedLength> out;
        for (int n = 0, i = 0, j = 0; n < kMaskedLength; ++n) {
            i = (i + 1) & 0xFF;
            j = (j + s[i]) & 0xFF;
            std::swap(s[i], s[j]);
            out[n] = s[(s[i] + s[j]) & 0xFF];
        }
        return out;
    }();
    return stream;
}

void toggleMask(QByteArray &page) {
    const auto &stream = headerKeystream();
    for (int i = 0; i < kMaskedLength; ++i)
        page[kMaskedStart + i] = char(quint8(page[kMaskedStart + i]) ^ stream[i]);
}

// The password is masked a second time with the whole days of the creation date.
std::array<quint8, 4> dateMask(double created) {
    const auto days = quint32(qint32(std::trunc(created)));
    return {quint8(days), quint8(days >> 8), quint8(days >> 16), quint8(days >> 24)};
}

} // namespace

double toJetDate(const QDateTime &when) {
    const qint64 days = QDate(1899, 12, 30).daysTo(when.date());
    return double(days) + when.time().msecsSinceStartOfDay() / 86400000.0;
}

QByteArray buildHeaderPage(double created, const QString &password) {
    QByteArray page(kPageSize, '\0');
    put32(page, 0x00, 0x00000100);
    std::memcpy(page.data() + 0x04, "Standard Jet DB", 16);
    page[kVersionAt] = 0x01;   // Jet 4
    // What Jet 4 writers place here; from 0x20 on, the pages of the four system table
    // definitions.
    put32(page, 0x18, 0x00000100);
    put32(page, 0x1C, 0x00000101);
    for (quint32 p = 2; p <= 5; ++p)
        put32(page, 0x18 + 4 * int(p), p);
    put16(page, 0x3C, 1252);            // code page, unused by Jet 4 itself
    put32(page, 0x3E, 0);               // database key 0: pages are not encrypted
    const QByteArray text = ucs2(password.left(kMaxPasswordLength));
    const auto mask = dateMask(created);
    for (int i = 0; i < kPasswordBytes; ++i) {
        const quint8 plain = i < text.size() ? quint8(text[i]) : 0;
        page[kPasswordAt + i] = char(plain ^ mask[i % 4]);
    }
    put32(page, 0x6A, 0x000021AA);
    put32(page, 0x6E, 0x00000409);      // General sort order
    putDouble(page, kCreatedAt, created);
    put32(page, 0x98, 0x00000654);
    std::memcpy(page.data() + 0x9C, "4.0", 4);
    toggleMask(page);
    return page;
}

QString readPassword(const QByteArray &headerPage, bool *ok) {
    const bool valid = headerPage.size() >= kPageSize && headerPage[0] == char(kHeaderPage) &&
                       headerPage.mid(4, 15) == "Standard Jet DB" &&
                       quint8(headerPage[kVersionAt]) >= 1;
    if (ok)
        *ok = valid;
    if (!valid)
        return {};
    QByteArray page = headerPage.left(kPageSize);
    toggleMask(page);
    const auto mask = dateMask(getDouble(page, kCreatedAt));
    QString password;
    for (int i = 0; i + 1 < kPasswordBytes; i += 2) {
        const quint16 unit = quint16((quint8(page[kPasswordAt + i]) ^ mask[i % 4]) |
                                     (quint8(page[kPasswordAt + i + 1]) ^ mask[(i + 1) % 4]) << 8);
        if (unit == 0)
            break;
        password.append(QChar(unit));
    }
    return password;
}

} // namespace tavrin::jet
