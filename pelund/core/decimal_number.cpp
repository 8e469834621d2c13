#include "decimal_number.h"

#include <cstdint>

namespace pelund {
namespace {

constexpr int kExactDigits = 15; // a double holds this many decimal digits exactly
constexpr double kPowersOfTen[kExactDigits + 1] = {1e0, 1e1, 1e2,  1e3,  1e4,  1e5,  1e6,  1e7,
                                                   1e8, 1e9, 1e10, 1e11, 1e12, 1e13, 1e14, 1e15};

qsizetype digitsFrom(QByteArrayView text, qsizetype from) {
    qsizetype i = from;
    while (i < text.size() && text[i] >= '0' && text[i] <= '9')
        ++i;
    return i - from;
}

} // namespace

std::optional<double> plainDecimalNumber(QByteArrayView text) {
    // -?(0|[1-9][0-9]*)(\.[0-9]+)?
    const bool negative = text.startsWith('-');
    const qsizetype integerStart = negative ? 1 : 0;
    const qsizetype integerDigits = digitsFrom(text, integerStart);
    if (integerDigits == 0 || (integerDigits > 1 && text[integerStart] == '0'))
        return std::nullopt;
    qsizetype end = integerStart + integerDigits;
    qsizetype fractionDigits = 0;
    if (end < text.size() && text[end] == '.') {
        fractionDigits = digitsFrom(text, end + 1);
        if (fractionDigits == 0)
            return std::nullopt;
        end += 1 + fractionDigits;
    }
    if (end != text.size() || integerDigits + fractionDigits > kExactDigits)
        return std::nullopt;
    // The digits and the power of ten are both exact doubles, so one division, rounded once,
    // gives the double nearest to the decimal number.
    std::int64_t digits = 0;
    for (const char c : text.sliced(integerStart))
        if (c != '.')
            digits = digits * 10 + (c - '0');
    const double value = static_cast<double>(digits) / kPowersOfTen[fractionDigits];
    return negative ? -value : value;
}

} // namespace pelund
