#include "jet_text.h"

namespace tavrin::jet {
namespace {

bool fitsOneByte(QChar c) { return c.unicode() >= 0x01 && c.unicode() <= 0xFF; }

QByteArray compressed(const QString &text) {
    QByteArray out("\xFF\xFE", 2);
    bool oneByteMode = true;
    for (QChar c : text) {
        const bool small = fitsOneByte(c);
        if (small != oneByteMode) {
            out.append('\0');
            oneByteMode = small;
        }
        out.append(char(c.unicode() & 0xFF));
        if (!small)
            out.append(char(c.unicode() >> 8));
    }
    return out;
}

} // namespace

QByteArray ucs2(const QString &text) {
    QByteArray out;
    out.reserve(text.size() * 2);
    for (QChar c : text) {
        out.append(char(c.unicode() & 0xFF));
        out.append(char(c.unicode() >> 8));
    }
    return out;
}

QByteArray encodeText(const QString &text, bool allowCompression) {
    if (allowCompression && !text.isEmpty()) {
        bool compressible = true;
        for (QChar c : text)
            compressible = compressible && (c.unicode() & 0xFF) != 0;
        if (compressible) {
            QByteArray packed = compressed(text);
            if (packed.size() < text.size() * 2)
                return packed;
        }
    }
    return ucs2(text);
}

} // namespace tavrin::jet
