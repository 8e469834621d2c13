/*
 * Scrambles bytes by XOR with the high half of a 16-bit key that changes after each byte. The next
 * key is computed from the scrambled byte, which both directions know, so Unscrambler stays in
 * step by feeding its input to nextKey. Bytes must therefore be unscrambled in order from the
 * first.
 */
#include "scramble.h"

#include "client_ini.h"
#include "frame.h"

namespace wire {
namespace {

// Unsigned throughout: in int, a multiplier above 32,640 overflows. Only the low 16 bits count.
std::uint16_t nextKey(std::uint16_t key, unsigned char output, const ScrambleParams &p) {
    const std::uint32_t sum = std::uint32_t{key} + output;
    // At the extremes (65535 + 255) × 65535 passes 2^32, but unsigned wraparound leaves the low 16
    // bits right.
    return static_cast<std::uint16_t>(sum * std::uint32_t{p.multiplier} + std::uint32_t{p.addend});
}

void override16(const IniFile &ini, const char *name, std::uint16_t *value) {
    long long number = 0;
    // ParseDecimal refuses blanks, hence the trimming. The mask turns 65537 into 1 and -1 into
    // 65535.
    if (const auto text = ini.value("Scramble", name); text && ParseDecimal(text->trimmed(), &number))
        *value = static_cast<std::uint16_t>(number & 0xFFFF);
}

} // namespace

ScrambleParams ScrambleParams::fromIni(const IniFile &ini) {
    ScrambleParams params;
    override16(ini, "Key", &params.key);
    override16(ini, "Multiplier", &params.multiplier);
    override16(ini, "Addend", &params.addend);
    return params;
}

QByteArray Scramble(const QByteArray &text, const ScrambleParams &params) {
    QByteArray out = text.left(kScrambleLimit);
    std::uint16_t key = params.key;
    for (char &c : out) {
        // With key 0x1234, 'A' (0x41) becomes 0x41 ^ 0x12 = 0x53, and the same XOR turns 0x53
        // back.
        const auto o = static_cast<unsigned char>(static_cast<unsigned char>(c) ^ (key >> 8));
        c = static_cast<char>(o);
        key = nextKey(key, o, params);
    }
    return out;
}

unsigned char Unscrambler::next(unsigned char scrambled) {
    const auto plain = static_cast<unsigned char>(scrambled ^ (key_ >> 8));
    key_ = nextKey(key_, scrambled, params_);
    return plain;
}

QByteArray Unscramble(const QByteArray &scrambled, const ScrambleParams &params) {
    QByteArray out = scrambled.left(kScrambleLimit);
    Unscrambler reader(params);
    for (char &c : out)
        c = static_cast<char>(reader.next(static_cast<unsigned char>(c)));
    return out;
}

} // namespace wire
