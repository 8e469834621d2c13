#include "gbk.h"

#include <iconv.h>

#include <cerrno>
#include <cstdint>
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

// The bulk conversions ask iconv for wide characters (its own code points, one step each way)
// and do UTF-8 themselves.
static_assert(sizeof(wchar_t) == sizeof(char32_t), "wide characters are code points");

Converter wideEncoder() {
    thread_local iconv_t cd = openOrThrow("GBK", "WCHAR_T");
    return Converter(cd);
}

Converter wideDecoder() {
    thread_local iconv_t cd = openOrThrow("WCHAR_T", "GBK");
    return Converter(cd);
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

bool isAscii(QByteArrayView bytes) { return asciiRunEnd(bytes, 0) == bytes.size(); }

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

// What iconv makes of each GBK byte and pair, and of each character of the basic plane, is asked
// once per thread and then looked up: the bulk conversions call iconv once per distinct
// character, not once per field. The rows and pages are made as they are needed and, like the
// converters, never freed (a thread-local destructor would pin the module).
constexpr char32_t kNotAsked = 0; // iconv gives no NUL for a byte at or above 80
constexpr char32_t kLeadByte = 0xFFFFFFFE;
constexpr char32_t kNoCharacter = 0xFFFFFFFF;
constexpr std::uint16_t kCodeNotAsked = 0;
constexpr std::uint16_t kUnencodable = 0xFFFF; // FF is never a trail byte

struct KnownCodes {
    char32_t bytes[0x80];        // by byte - 80: its character, kLeadByte or kNoCharacter
    char32_t *pairs[0x80];       // by lead byte - 80, then by trail byte
    std::uint16_t *codes[0x100]; // by character >> 8, then by its low byte: its GBK code
};

KnownCodes &knownCodes() {
    thread_local KnownCodes known; // zeroed, nothing to destroy
    return known;
}

// The one character iconv decodes from all of `bytes`; a lone byte may be a lead byte instead.
char32_t decodeWithIconv(const char *bytes, size_t size) {
    char32_t wide = 0;
    char *in = const_cast<char *>(bytes), *out = reinterpret_cast<char *>(&wide);
    size_t inLeft = size, outLeft = sizeof wide;
    if (wideDecoder().run(in, inLeft, out, outLeft))
        return inLeft == 0 && outLeft == 0 ? wide : kNoCharacter;
    return size == 1 && errno == EINVAL ? kLeadByte : kNoCharacter;
}

char32_t gbkByte(KnownCodes &known, unsigned char byte) {
    char32_t &c = known.bytes[byte - 0x80];
    if (c == kNotAsked) {
        const char alone = static_cast<char>(byte);
        c = decodeWithIconv(&alone, 1);
    }
    return c;
}

char32_t gbkPair(KnownCodes &known, unsigned char lead, unsigned char trail) {
    char32_t *&row = known.pairs[lead - 0x80];
    if (!row)
        row = new char32_t[0x100]();
    char32_t &c = row[trail];
    if (c == kNotAsked) {
        const char pair[] = {static_cast<char>(lead), static_cast<char>(trail)};
        c = decodeWithIconv(pair, 2);
    }
    return c;
}

// The GBK bytes of a character (one byte as a value below 100, two as high and low byte), or
// kUnencodable.
std::uint16_t encodeWithIconv(char32_t c) {
    char bytes[4];
    char *in = reinterpret_cast<char *>(&c), *out = bytes;
    size_t inLeft = sizeof c, outLeft = sizeof bytes;
    if (!wideEncoder().run(in, inLeft, out, outLeft) || out - bytes > 2)
        return kUnencodable;
    const auto first = static_cast<unsigned char>(bytes[0]), second = static_cast<unsigned char>(bytes[1]);
    return out - bytes == 1 ? first : static_cast<std::uint16_t>(first << 8 | second);
}

std::uint16_t gbkCode(KnownCodes &known, char32_t c) {
    if (c > 0xFFFF)
        return encodeWithIconv(c); // beyond the basic plane: rare, not kept
    std::uint16_t *&page = known.codes[c >> 8];
    if (!page)
        page = new std::uint16_t[0x100]();
    std::uint16_t &code = page[c & 0xFF];
    if (code == kCodeNotAsked)
        code = encodeWithIconv(c);
    return code;
}

} // namespace

void appendFromUtf8(QByteArrayView utf8, QByteArray &gbk) {
    KnownCodes &known = knownCodes();
    // No character takes more bytes in GBK than in UTF-8, and a mark takes one for at least one.
    char *out = makeRoom(gbk, gbk.data() + gbk.size(), utf8.size());
    const auto *in = reinterpret_cast<const unsigned char *>(utf8.data());
    for (qsizetype i = 0; i < utf8.size();) {
        const qsizetype ascii = asciiRunEnd(utf8, i);
        std::memcpy(out, in + i, static_cast<size_t>(ascii - i));
        out += ascii - i;
        i = ascii;
        if (i == utf8.size())
            break;
        const int length = utf8SequenceLength(in + i, static_cast<size_t>(utf8.size() - i));
        const std::uint16_t code = length > 0 ? gbkCode(known, decodeUtf8(in + i, length)) : kUnencodable;
        i += length > 0 ? length : 1; // each byte of an ill-formed sequence is marked
        if (code == kUnencodable) {
            *out++ = '?';
        } else if (code < 0x100) {
            *out++ = static_cast<char>(code);
        } else {
            *out++ = static_cast<char>(code >> 8);
            *out++ = static_cast<char>(code & 0xFF);
        }
    }
    gbk.resize(out - gbk.data());
}

void appendToUtf8(QByteArrayView gbk, QByteArray &utf8) {
    KnownCodes &known = knownCodes();
    // A byte becomes at most three (80 is the euro sign, a bad byte U+FFFD).
    char *out = makeRoom(utf8, utf8.data() + utf8.size(), 3 * gbk.size());
    const auto *in = reinterpret_cast<const unsigned char *>(gbk.data());
    for (qsizetype i = 0; i < gbk.size();) {
        const qsizetype ascii = asciiRunEnd(gbk, i);
        std::memcpy(out, in + i, static_cast<size_t>(ascii - i));
        out += ascii - i;
        i = ascii;
        if (i == gbk.size())
            break;
        char32_t c = gbkByte(known, in[i]);
        if (c == kLeadByte && i + 1 < gbk.size() && (c = gbkPair(known, in[i], in[i + 1])) != kNoCharacter) {
            out = encodeUtf8(c, out);
            i += 2;
            continue;
        }
        // A character of one byte; or a mark for a byte that starts none (a lead byte without a
        // valid trail among them), and the next byte starts afresh, as the decoder reads them.
        out = encodeUtf8(c == kLeadByte || c == kNoCharacter ? char32_t(kReplacement) : c, out);
        ++i;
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
