#include "gbk.h"

#include <iconv.h>

#include <algorithm>
#include <cerrno>
#include <cstring>
#include <stdexcept>
#include <vector>

namespace gbk {
namespace {

constexpr char16_t kReplacement = 0xFFFD;

// One converter per direction and thread; iconv_open is too slow to call per cell. The handles
// are plain values and never closed: a thread-local object with a destructor would pin any
// shared module that uses this helper in memory (dlclose could no longer unload it).
class Converter {
public:
    explicit Converter(iconv_t cd) : cd_(cd) {}

    // Converts as much as possible; returns false at an invalid or incomplete sequence,
    // leaving in/inLeft at the offending byte.
    bool run(char *&in, size_t &inLeft, char *&out, size_t &outLeft) {
        iconv(cd_, nullptr, nullptr, nullptr, nullptr);
        return convert(in, inLeft, out, outLeft);
    }
    // The same without the reset first, for GBK and wide characters: they keep no state
    // between characters, and resetting costs a call.
    bool convert(char *&in, size_t &inLeft, char *&out, size_t &outLeft) {
        return iconv(cd_, &in, &inLeft, &out, &outLeft) != static_cast<size_t>(-1);
    }

private:
    iconv_t cd_;
};

iconv_t openOrThrow(const char *to, const char *from) {
    const iconv_t cd = iconv_open(to, from);
    if (cd == reinterpret_cast<iconv_t>(-1))
        throw std::runtime_error("iconv cannot convert between GBK and Unicode");
    return cd;
}

Converter decoder() {
    thread_local iconv_t cd = openOrThrow("UTF-16LE", "GBK");
    return Converter(cd);
}

Converter encoder() {
    thread_local iconv_t cd = openOrThrow("GBK", "UTF-16LE");
    return Converter(cd);
}

// The bulk conversions go through wide characters (iconv's own code points, one step each way)
// and do UTF-8 themselves: iconv between GBK and UTF-8 takes two steps and costs twice as much
// per call, which matters for thousands of short fields.
static_assert(sizeof(wchar_t) == sizeof(char32_t), "wide characters are code points");

Converter wideEncoder() {
    thread_local iconv_t cd = openOrThrow("GBK", "WCHAR_T");
    return Converter(cd);
}

Converter wideDecoder() {
    thread_local iconv_t cd = openOrThrow("WCHAR_T", "GBK");
    return Converter(cd);
}

bool isAscii(QByteArrayView bytes) {
    for (char c : bytes)
        if (static_cast<unsigned char>(c) >= 0x80)
            return false;
    return true;
}

// The length of the well-formed UTF-8 sequence at `p` (at most `left` bytes), 0 when there is
// none: QString::fromUtf8 marks each byte of an ill-formed one.
int utf8SequenceLength(const unsigned char *p, size_t left) {
    const unsigned char lead = p[0];
    int length = 0;
    unsigned char low = 0x80, high = 0xBF; // the range of the second byte
    if (lead >= 0xC2 && lead <= 0xDF) {
        length = 2;
    } else if (lead >= 0xE0 && lead <= 0xEF) {
        length = 3;
        low = lead == 0xE0 ? 0xA0 : 0x80;  // no overlong forms
        high = lead == 0xED ? 0x9F : 0xBF; // no surrogates
    } else if (lead >= 0xF0 && lead <= 0xF4) {
        length = 4;
        low = lead == 0xF0 ? 0x90 : 0x80;
        high = lead == 0xF4 ? 0x8F : 0xBF; // nothing above U+10FFFF
    } else {
        return 0;
    }
    if (left < static_cast<size_t>(length) || p[1] < low || p[1] > high)
        return 0;
    for (int i = 2; i < length; ++i)
        if (p[i] < 0x80 || p[i] > 0xBF)
            return 0;
    return length;
}

qsizetype asciiRunEnd(QByteArrayView bytes, qsizetype from) {
    qsizetype i = from;
    while (i < bytes.size() && static_cast<unsigned char>(bytes[i]) < 0x80)
        ++i;
    return i;
}

qsizetype nonAsciiRunEnd(QByteArrayView bytes, qsizetype from) {
    qsizetype i = from;
    while (i < bytes.size() && static_cast<unsigned char>(bytes[i]) >= 0x80)
        ++i;
    return i;
}

char32_t decodeUtf8(const unsigned char *p, int length) {
    static constexpr unsigned char kLeadBits[] = {0, 0x7F, 0x1F, 0x0F, 0x07};
    char32_t c = p[0] & kLeadBits[length];
    for (int i = 1; i < length; ++i)
        c = (c << 6) | (p[i] & 0x3F);
    return c;
}

char *encodeUtf8(char32_t c, char *out) {
    if (c < 0x80) {
        *out++ = static_cast<char>(c);
    } else if (c < 0x800) {
        *out++ = static_cast<char>(0xC0 | (c >> 6));
        *out++ = static_cast<char>(0x80 | (c & 0x3F));
    } else if (c < 0x10000) {
        *out++ = static_cast<char>(0xE0 | (c >> 12));
        *out++ = static_cast<char>(0x80 | ((c >> 6) & 0x3F));
        *out++ = static_cast<char>(0x80 | (c & 0x3F));
    } else {
        *out++ = static_cast<char>(0xF0 | (c >> 18));
        *out++ = static_cast<char>(0x80 | ((c >> 12) & 0x3F));
        *out++ = static_cast<char>(0x80 | ((c >> 6) & 0x3F));
        *out++ = static_cast<char>(0x80 | (c & 0x3F));
    }
    return out;
}

// Room at the end of `out` for `bytes` more; returns where writing goes on.
char *makeRoom(QByteArray &out, char *at, qsizetype bytes) {
    const qsizetype used = at - out.data();
    if (out.size() - used < bytes)
        out.resize(used + bytes);
    return out.data() + used;
}

constexpr int kWideChunk = 256;

} // namespace

void appendFromUtf8(QByteArrayView utf8, QByteArray &gbk) {
    const qsizetype start = gbk.size();
    // No character takes more bytes in GBK than in UTF-8, and a mark takes one for at least one.
    char *out = makeRoom(gbk, gbk.data() + start, utf8.size());
    const auto *in = reinterpret_cast<const unsigned char *>(utf8.data());
    for (qsizetype i = 0; i < utf8.size();) {
        const qsizetype ascii = asciiRunEnd(utf8, i);
        std::memcpy(out, in + i, static_cast<size_t>(ascii - i));
        out += ascii - i;
        i = ascii;
        const qsizetype end = nonAsciiRunEnd(utf8, i);
        while (i < end) {
            // Decoded here; each byte of an ill-formed sequence becomes U+FFFD, which GBK lacks.
            char32_t wide[kWideChunk];
            int count = 0;
            for (; i < end && count < kWideChunk; ++count) {
                const int length = utf8SequenceLength(in + i, static_cast<size_t>(end - i));
                wide[count] = length > 0 ? decodeUtf8(in + i, length) : kReplacement;
                i += length > 0 ? length : 1;
            }
            char *wideIn = reinterpret_cast<char *>(wide);
            size_t wideLeft = static_cast<size_t>(count) * sizeof(char32_t);
            while (wideLeft > 0) {
                size_t outLeft = static_cast<size_t>(gbk.size() - (out - gbk.data()));
                if (wideEncoder().convert(wideIn, wideLeft, out, outLeft) || wideLeft == 0)
                    break;
                if (errno == E2BIG) { // not with the room made; more room rather than a wrong text
                    out = makeRoom(gbk, out, static_cast<qsizetype>(wideLeft));
                    continue;
                }
                *out++ = '?'; // a character GBK cannot hold
                wideIn += sizeof(char32_t);
                wideLeft -= sizeof(char32_t);
            }
        }
    }
    gbk.resize(out - gbk.data());
}

void appendToUtf8(QByteArrayView gbk, QByteArray &utf8) {
    static constexpr char32_t kMark = kReplacement;
    const qsizetype start = utf8.size();
    // A byte becomes at most three (80 is the euro sign, a bad byte U+FFFD).
    char *out = makeRoom(utf8, utf8.data() + start, 3 * gbk.size());
    for (qsizetype i = 0; i < gbk.size();) {
        const qsizetype ascii = asciiRunEnd(gbk, i);
        std::memcpy(out, gbk.data() + i, static_cast<size_t>(ascii - i));
        out += ascii - i;
        i = ascii;
        if (i == gbk.size())
            break;
        // The ASCII byte after the run may be the trail byte of its last character, so it goes
        // along; after it the decoder is at a character's start again.
        const qsizetype end = std::min(nonAsciiRunEnd(gbk, i) + 1, gbk.size());
        char *in = const_cast<char *>(gbk.data()) + i;
        size_t inLeft = static_cast<size_t>(end - i);
        while (inLeft > 0) {
            char32_t wide[kWideChunk];
            char *wideOut = reinterpret_cast<char *>(wide);
            size_t wideLeft = sizeof wide;
            const bool complete = wideDecoder().convert(in, inLeft, wideOut, wideLeft);
            const int error = errno;
            for (const char32_t *c = wide; c < reinterpret_cast<char32_t *>(wideOut); ++c)
                out = encodeUtf8(*c, out);
            if (!complete && inLeft > 0 && error != E2BIG) { // E2BIG: the wide buffer is full
                out = encodeUtf8(kMark, out);
                ++in;
                --inLeft;
            }
        }
        i = end;
    }
    utf8.resize(out - utf8.data());
}

QString toDisplay(QByteArrayView bytes) {
    if (isAscii(bytes))
        return QString::fromLatin1(bytes);
    QString result;
    result.reserve(bytes.size());
    std::vector<char16_t> buffer(static_cast<size_t>(bytes.size()) + 1);
    char *in = const_cast<char *>(bytes.constData());
    size_t inLeft = static_cast<size_t>(bytes.size());
    while (inLeft > 0) {
        char *out = reinterpret_cast<char *>(buffer.data());
        size_t outLeft = buffer.size() * sizeof(char16_t);
        const bool complete = decoder().run(in, inLeft, out, outLeft);
        const auto produced = (buffer.size() * sizeof(char16_t) - outLeft) / sizeof(char16_t);
        result.append(QStringView(buffer.data(), static_cast<qsizetype>(produced)));
        if (!complete && inLeft > 0) {
            // Invalid or truncated sequence: show one mark for this byte, go on after it.
            result.append(QChar(kReplacement));
            ++in;
            --inLeft;
        }
    }
    return result;
}

QByteArray fromDisplay(const QString &text) {
    QByteArray result;
    result.reserve(text.size() * 2);
    std::vector<char> buffer(static_cast<size_t>(text.size()) * 2 + 4);
    char *in = reinterpret_cast<char *>(const_cast<QChar *>(text.constData()));
    size_t inLeft = static_cast<size_t>(text.size()) * sizeof(char16_t);
    while (inLeft > 0) {
        char *out = buffer.data();
        size_t outLeft = buffer.size();
        const bool complete = encoder().run(in, inLeft, out, outLeft);
        result.append(buffer.data(), static_cast<qsizetype>(buffer.size() - outLeft));
        if (!complete && inLeft > 0) {
            // Skip the whole character (a surrogate pair takes two units).
            const bool pair = QChar::isHighSurrogate(*reinterpret_cast<char16_t *>(in)) &&
                              inLeft >= 2 * sizeof(char16_t);
            const size_t skip = (pair ? 2 : 1) * sizeof(char16_t);
            result.append('?');
            in += skip;
            inLeft -= skip;
        }
    }
    return result;
}

bool isValid(const QByteArray &bytes) {
    // GBK has no U+FFFD of its own, so any mark in the decoded text is an invalid byte.
    return !toDisplay(bytes).contains(QChar(kReplacement));
}

} // namespace gbk
