/*
 * Parses a decimal count and accepts it only from 0 to 100000000; on a refusal `*value` stays
 * untouched.
 */
#include "read_count.h"

#include "frame.h"

namespace tavrin::server {

bool readCount(const QByteArray &text, int *value) {
    constexpr long long kLargest = 100000000;
    long long number = 0;
    if (!wire::ParseDecimal(text, &number) || number < 0 || number > kLargest)
        return false;
    *value = static_cast<int>(number);
    return true;
}

} // namespace tavrin::server
