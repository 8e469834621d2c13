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

Converter utf8Encoder() {
    thread_local iconv_t cd = openOrThrow("GBK", "UTF-8");
    return Converter(cd);
}

Converter utf8Decoder() {
    thread_local iconv_t cd = openOrThrow("UTF-8", "GBK");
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

// Appends `in` to `out`, ASCII runs as they are and the runs between through `converter`,
// with room reserved once for `maxGrowth` output bytes per input byte. `runEnd` says where a
// run that starts with a non-ASCII byte ends; at a byte the converter refuses, `onError` writes
// the mark and says how many bytes to skip.
template <typename RunEnd, typename OnError>
void appendConverted(Converter converter, QByteArrayView in, QByteArray &out, qsizetype maxGrowth, RunEnd runEnd,
                     OnError onError) {
    const qsizetype start = out.size();
    qsizetype written = 0;
    auto reserve = [&](qsizetype inputLeft) {
        out.resize(std::max(out.size(), start + written + inputLeft * maxGrowth));
        return out.data() + start + written;
    };
    char *outPos = reserve(in.size());
    for (qsizetype i = 0; i < in.size();) {
        const qsizetype ascii = asciiRunEnd(in, i);
        std::memcpy(outPos, in.data() + i, static_cast<size_t>(ascii - i));
        outPos += ascii - i;
        i = ascii;
        if (i == in.size())
            break;
        const qsizetype end = runEnd(in, i);
        char *inPos = const_cast<char *>(in.data()) + i;
        size_t inLeft = static_cast<size_t>(end - i);
        while (inLeft > 0) {
            size_t outLeft = static_cast<size_t>(out.size()) - static_cast<size_t>(outPos - out.data());
            const bool complete = converter.run(inPos, inLeft, outPos, outLeft);
            if (complete || inLeft == 0)
                break;
            if (errno == E2BIG) { // not with the room reserved; more room rather than a wrong text
                maxGrowth *= 2;
                written = outPos - (out.data() + start);
                outPos = reserve(in.size() - (inPos - in.data()));
                continue;
            }
            const size_t skip = onError(reinterpret_cast<const unsigned char *>(inPos), inLeft, outPos);
            inPos += skip;
            inLeft -= skip;
        }
        i = end;
    }
    out.resize(outPos - out.data());
}

} // namespace

void appendFromUtf8(QByteArrayView utf8, QByteArray &gbk) {
    // No character takes more bytes in GBK than in UTF-8.
    appendConverted(utf8Encoder(), utf8, gbk, 1, nonAsciiRunEnd,
                    [](const unsigned char *at, size_t left, char *&out) -> size_t {
                        *out++ = '?';
                        const int sequence = utf8SequenceLength(at, left);
                        return sequence > 0 ? sequence : 1; // a character GBK lacks, or one bad byte
                    });
}

void appendToUtf8(QByteArrayView gbk, QByteArray &utf8) {
    static constexpr char kReplacementUtf8[] = "\xEF\xBF\xBD";
    // A byte becomes at most three (80 is the euro sign, a bad byte U+FFFD).
    appendConverted(
        utf8Decoder(), gbk, utf8, 3,
        // The ASCII byte after the run may be the trail byte of its last character, so it goes
        // along; after it the decoder is at a character's start again.
        [](QByteArrayView in, qsizetype from) { return std::min(nonAsciiRunEnd(in, from) + 1, in.size()); },
        [](const unsigned char *, size_t, char *&out) -> size_t {
            std::memcpy(out, kReplacementUtf8, 3);
            out += 3;
            return 1;
        });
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
