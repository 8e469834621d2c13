/*
 * Builds a control message and picks its command and fields out again by plain byte scans. Both
 * readers go through the bounds-checked pairAt and bytesBetween, so a short or empty message gives
 * 0 or kNoParamFound instead of a read past the end. The functions share no state. Nothing is
 * escaped on building, so a mark inside a payload ends the region that FrameField searches.
 */
#include "frame.h"

#include "wire_constants.h"

#include <limits>

namespace wire {
namespace {

// 1-based byte access, as the message layout is described.
unsigned char at(const QByteArray &text, qsizetype pos1) {
    return static_cast<unsigned char>(text[pos1 - 1]);
}

bool pairAt(const QByteArray &text, qsizetype pos1, const QByteArray &pair) {
    return pos1 >= 1 && pos1 + 1 <= text.size() && at(text, pos1) == static_cast<unsigned char>(pair[0]) &&
           at(text, pos1 + 1) == static_cast<unsigned char>(pair[1]);
}

// Bytes a through b (1-based, inclusive); empty when a > b or a beyond the end.
QByteArray bytesBetween(const QByteArray &text, qsizetype a, qsizetype b) {
    if (a < 1)
        a = 1;
    if (b > text.size())
        b = text.size();
    if (a > b)
        return {};
    return text.mid(a - 1, b - a + 1);
}

} // namespace

QByteArray BuildFrame(int command, const QByteArray &payload) {
    QByteArray body = payload;
    if (!body.endsWith(kFieldSeparator))
        body += kFieldSeparator;
    return kFrameMark + QByteArray::number(command) + kFieldSeparator + body + kFrameMark;
}

bool ParseDecimal(const QByteArray &text, long long *value) {
    qsizetype i = 0;
    bool negative = false;
    if (i < text.size() && (text[i] == '-' || text[i] == '+'))
        negative = text[i++] == '-';
    if (i == text.size())
        return false;
    long long result = 0;
    for (; i < text.size(); ++i) {
        const char c = text[i];
        if (c < '0' || c > '9')
            return false;
        // Tested before multiplying, since signed overflow is undefined. For a last digit 8 the
        // bound is 922337203685477579, so 9223372036854775807 still passes and 9223372036854775808
        // is refused.
        if (result > (std::numeric_limits<long long>::max() - (c - '0')) / 10)
            return false;
        result = result * 10 + (c - '0');
    }
    *value = negative ? -result : result;
    return true;
}

int FrameCommand(const QByteArray &message) {
    qsizetype i = 1;
    while (i < message.size() && !pairAt(message, i, kFieldSeparator))
        ++i;
    long long number = 0;
    if (!ParseDecimal(bytesBetween(message, 3, i - 1), &number) || number < std::numeric_limits<int>::min() ||
        number > std::numeric_limits<int>::max())
        return 0;
    return static_cast<int>(number);
}

QByteArray FrameField(const QByteArray &message, int n) {
    const qsizetype length = message.size();
    qsizetype p = 1;
    while (p <= length && !pairAt(message, p, kFieldSeparator))
        ++p;
    if (p > length)
        p = length;

    qsizetype q = 3;
    while (q < length && !pairAt(message, q, kFrameMark))
        ++q;
    if (q >= length)
        q = length <= 3 ? 3 : length;

    // q stands on the closing mark's first byte, and that byte stays in the region. It tells ·5‖·
    // (one byte left, an empty field) from ·5‖ (nothing left, no payload region).
    const QByteArray region = bytesBetween(message, p + 2, q);
    if (region.isEmpty())
        return kNoParamFound;

    qsizetype pos = 1;
    qsizetype start = 1;
    int field = 1;
    while (pos < region.size() - 1 && field <= n) {
        if (pairAt(region, pos, kFieldSeparator)) {
            ++field;
            if (field <= n)
                start = pos + 2;
            pos += 2;
        } else {
            ++pos;
        }
    }
    // Once field n's separator is passed, pos is two bytes beyond its start, so the field ends at
    // pos - 3. In ·7‖300‖· field 1 stops at pos 6 and gives bytes 1 to 3; field 2 starts at 6, and
    // that reversed range gives the empty text.
    return bytesBetween(region, start, pos - 3);
}

} // namespace wire
