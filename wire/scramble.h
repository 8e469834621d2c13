#pragma once
// The reversible byte scrambler that protects result reports and the local record.
#include "wire_constants.h"

#include <QByteArray>
#include <cstdint>

namespace wire {

class IniFile;

struct ScrambleParams {
    std::uint16_t key = kScrambleKey;
    std::uint16_t multiplier = kScrambleMultiplier;
    std::uint16_t addend = kScrambleAddend;

    // The defaults, overridden by section "Scramble" (keys "Key", "Multiplier", "Addend",
    // decimal; only the low 16 bits count). A value that is not a number keeps its default.
    static ScrambleParams fromIni(const IniFile &ini);
};

// Scrambles the first 100 bytes of text; the output has as many bytes as the cut input.
QByteArray Scramble(const QByteArray &text, const ScrambleParams &params = {});

// The inverse of Scramble for up to 100 bytes.
QByteArray Unscramble(const QByteArray &scrambled, const ScrambleParams &params = {});

// Unscrambles one byte at a time, so a reader can stop as soon as the plain text is complete.
class Unscrambler {
public:
    explicit Unscrambler(const ScrambleParams &params = {}) : key_(params.key), params_(params) {}
    unsigned char next(unsigned char scrambled);

private:
    std::uint16_t key_;
    ScrambleParams params_;
};

} // namespace wire
