#include "jet_text.h"

namespace tavrin::jet {
namespace {

bool fitsOneByte(char16_t c) { return c >= 0x01 && c <= 0xFF; }

// Length of the compressed form, or -1 when the text cannot be compressed.
int compressedLength(const QString &text) {
    int length = 2;
    bool oneByteMode = true;
    for (QChar qc : text) {
        const char16_t c = qc.unicode();
        if ((c & 0xFF) == 0)
            return -1;
        const bool small = fitsOneByte(c);
        length += (small != oneByteMode) + (small ? 1 : 2);
        oneByteMode = small;
    }
    return length;
}

void appendUcs2(QByteArray &out, const QString &text) {
    for (QChar c : text) {
        out.append(char(c.unicode() & 0xFF));
        out.append(char(c.unicode() >> 8));
    }
}

} // namespace

QByteArray ucs2(const QString &text) {
    QByteArray out;
    out.reserve(text.size() * 2);
    appendUcs2(out, text);
    return out;
}

void appendText(QByteArray &out, const QString &text, bool allowCompression) {
    const int packed = allowCompression && !text.isEmpty() ? compressedLength(text) : -1;
    if (packed < 0 || packed >= text.size() * 2) {
        appendUcs2(out, text);
        return;
    }
    out.append("\xFF\xFE", 2);
    bool oneByteMode = true;
    for (QChar qc : text) {
        const char16_t c = qc.unicode();
        const bool small = fitsOneByte(c);
        if (small != oneByteMode) {
            out.append('\0');
            oneByteMode = small;
        }
        out.append(char(c & 0xFF));
        if (!small)
            out.append(char(c >> 8));
    }
}

} // namespace tavrin::jet
