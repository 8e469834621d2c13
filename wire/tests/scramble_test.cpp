/*
 * Checks the scrambler from the outside: the length cut, the round trip, the key recurrence,
 * parameters read from an ini, and reading one byte at a time. A round trip alone would pass for
 * any reversible scheme, so two tests also compare the scrambled bytes with the recurrence worked
 * out separately, once for two bytes and once through a 64-bit reference.
 */
#include "client_ini.h"
#include "scramble.h"

#include <gtest/gtest.h>

namespace {

// 37 is odd, so the values repeat only after 256 steps and shorter inputs hold no byte twice: 11,
// 48, 85 and so on.
QByteArray everyByte(int count) {
    QByteArray out;
    for (int i = 0; i < count; ++i)
        out += static_cast<char>((i * 37 + 11) & 0xFF);
    return out;
}

TEST(Scramble, CutsToOneHundredBytes) {
    EXPECT_EQ(wire::Scramble(QByteArray(150, 'x')).size(), 100);
    EXPECT_EQ(wire::Scramble(QByteArray(100, 'x')).size(), 100);
    EXPECT_EQ(wire::Scramble("").size(), 0);
}

TEST(Scramble, IsDeterministicAndReversible) {
    for (int length : {1, 2, 32, 99, 100}) {
        const QByteArray plain = everyByte(length);
        const QByteArray once = wire::Scramble(plain);
        EXPECT_EQ(once, wire::Scramble(plain));
        EXPECT_EQ(wire::Unscramble(once), plain) << length;
    }
}

TEST(Scramble, FollowsTheKeyRecurrence) {
    // First output byte is the input combined with the initial key's high byte.
    const wire::ScrambleParams p;
    // With the default key 27183 (0x6A2F), 'A' gives 0x41 ^ 0x6A = 0x2B. Then (27183 + 43) * 31415
    // + 16180 leaves 10634 (0x298A) in 16 bits, so 'B' gives 0x42 ^ 0x29 = 0x6B.
    const QByteArray out = wire::Scramble("AB");
    const auto o1 = static_cast<unsigned char>('A' ^ (p.key >> 8));
    EXPECT_EQ(static_cast<unsigned char>(out[0]), o1);
    const auto key2 = static_cast<std::uint16_t>((p.key + o1) * p.multiplier + p.addend);
    EXPECT_EQ(static_cast<unsigned char>(out[1]), static_cast<unsigned char>('B' ^ (key2 >> 8)));
}

TEST(Scramble, ReportExampleRoundTrips) {
    // The literal is split because a \x escape swallows the hex digits after it; "\xAC" has to end
    // before "300" begins.
    const QByteArray report = "1001\xA1\xACLi\xA1\xAC" "300\xA1\xAC" "812\xA1\xAC" "9\xA1\xAC" "1200\xA1\xAC" "3\xA1\xAC";
    ASSERT_EQ(report.size(), 32);
    EXPECT_EQ(wire::Unscramble(wire::Scramble(report)), report);
}

TEST(Scramble, OtherParametersGiveOtherBytes) {
    wire::IniFile ini;
    ini.parse("[Scramble]\r\nKey=65537\r\nMultiplier=3\r\nAddend=notanumber\r\n");
    const auto p = wire::ScrambleParams::fromIni(ini);
    EXPECT_EQ(p.key, 1); // only the low 16 bits count
    EXPECT_EQ(p.multiplier, 3);
    EXPECT_EQ(p.addend, wire::kScrambleAddend);
    const QByteArray plain = "1001|Li|812|9|300";
    EXPECT_NE(wire::Scramble(plain, p), wire::Scramble(plain));
    EXPECT_EQ(wire::Unscramble(wire::Scramble(plain, p), p), plain);
}

// The recurrence worked out in 64 bits, far from any overflow, then cut to 16.
QByteArray referenceScramble(const QByteArray &text, const wire::ScrambleParams &p) {
    QByteArray out;
    std::uint64_t key = p.key;
    for (char c : text.left(100)) {
        const std::uint64_t o = (static_cast<unsigned char>(c) ^ (key >> 8)) & 0xFF;
        out += static_cast<char>(o);
        key = ((key + o) * p.multiplier + p.addend) % 65536;
    }
    return out;
}

// Multiplier 32641 sits at the edge of signed 32-bit arithmetic: (65535 + 255) * 32641 =
// 2147451390 still fits, but adding 65535 does not.
TEST(Scramble, LargestValuesFollowTheReference) {
    const QByteArray plain = everyByte(100) + QByteArray(20, '\xFF');
    for (std::uint16_t key : {0, 1, 65535})
        for (std::uint16_t multiplier : {32641, 65535})
            for (std::uint16_t addend : {0, 65535}) {
                const wire::ScrambleParams p{key, multiplier, addend};
                const QByteArray scrambled = wire::Scramble(plain, p);
                EXPECT_EQ(scrambled, referenceScramble(plain, p)) << key << " " << multiplier << " " << addend;
                EXPECT_EQ(wire::Unscramble(scrambled, p), plain.left(100)) << key << " " << multiplier << " " << addend;
            }
}

TEST(Unscrambler, ByteByByteMatchesWholeText) {
    const QByteArray plain = everyByte(64);
    const QByteArray scrambled = wire::Scramble(plain);
    // The reader carries its key from byte to byte, so one instance must take the bytes in order
    // from the first.
    wire::Unscrambler reader;
    QByteArray progressive;
    for (char c : scrambled)
        progressive += static_cast<char>(reader.next(static_cast<unsigned char>(c)));
    EXPECT_EQ(progressive, plain);
}

} // namespace
