#include "gbk.h"

#include <iconv.h>

#include <cerrno>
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
        throw std::runtime_error("iconv cannot convert between GBK and UTF-16");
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

bool isAscii(const QByteArray &bytes) {
    for (char c : bytes)
        if (static_cast<unsigned char>(c) >= 0x80)
            return false;
    return true;
}

} // namespace

QString toDisplay(const QByteArray &bytes) {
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
