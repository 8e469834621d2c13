/*
 * Recovers the password kept in a database's header page by undoing an XOR mask taken from the
 * creation date in the same page, then decides whether the configured password matches it.
 */
#include "jet_password.h"

#include <cmath>
#include <cstdint>
#include <cstring>
#include <limits>

namespace pelund {
namespace {

constexpr std::size_t kPasswordOffset = 0x42;
constexpr std::size_t kPasswordBytes = 40; // 20 UTF-16 characters, zero-padded
constexpr std::size_t kCreationDateOffset = 0x72;

double readDoubleLE(const unsigned char *p) {
    std::uint64_t bits = 0;
    for (int i = 7; i >= 0; --i)
        bits = (bits << 8) | p[i];
    double value;
    std::memcpy(&value, &bits, sizeof value);
    return value;
}

} // namespace

std::optional<QString> jetStoredPassword(const unsigned char *page0, std::size_t size) {
    // The date lies behind the password field, which ends at 0x42 + 40 = 0x6A, so this one check
    // covers every read below.
    if (!page0 || size < kCreationDateOffset + 8)
        return std::nullopt;
    // The password is masked with the integer part (truncated) of the creation date.
    const double created = std::trunc(readDoubleLE(page0 + kCreationDateOffset));
    // Converting a NaN or an out-of-range double to an integer is undefined, so this test must
    // come before the cast.
    if (!std::isfinite(created) || created < std::numeric_limits<std::int32_t>::min() ||
        created > std::numeric_limits<std::int32_t>::max())
        return std::nullopt;
    const auto mask = static_cast<std::uint32_t>(static_cast<std::int32_t>(created));

    QString password;
    for (std::size_t i = 0; i + 1 < kPasswordBytes; i += 2) {
        // The four mask bytes repeat, lowest first: at i = 6 the pair uses mask bytes 2 and 3.
        const unsigned lo = page0[kPasswordOffset + i] ^ ((mask >> (8 * (i % 4))) & 0xFF);
        const unsigned hi = page0[kPasswordOffset + i + 1] ^ ((mask >> (8 * ((i + 1) % 4))) & 0xFF);
        const char16_t unit = static_cast<char16_t>(lo | (hi << 8));
        if (unit == 0)
            break;
        password.append(QChar(unit));
    }
    return password;
}

bool jetPasswordAccepts(const QString &stored, const QString &setting) {
    return stored.isEmpty() || stored == setting;
}

} // namespace pelund
