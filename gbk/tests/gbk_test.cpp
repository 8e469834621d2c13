/*
 * Checks the GBK conversions in both directions. Written-out cases fix what the QString functions
 * give for valid, cut and invalid input; those functions then serve as the reference for the bulk
 * ones, over ranges too large to write down. The tests keep no state of their own, but the
 * converters and lookup tables behind them live as long as the thread, so a later test may read
 * codes an earlier one had looked up.
 */
#include "gbk.h"

#include <gtest/gtest.h>

namespace {

struct Case {
    const char *name;
    QByteArray bytes;
    QString shown;
};

class Decode : public ::testing::TestWithParam<Case> {};

TEST_P(Decode, ShowsTextAndMarksEachInvalidByte) {
    const Case &c = GetParam();
    EXPECT_EQ(gbk::toDisplay(c.bytes), c.shown) << c.name;
}

const QString R(QChar(0xFFFD));

// An invalid lead byte gets one mark and the byte after it is read afresh: B3 20 78 shows as a
// mark, a space and x. The literal after FF is split because a hex escape would take the b as a
// further digit. Tests are named by index, as the case names hold spaces, which gtest does not
// allow in a test name.
INSTANTIATE_TEST_SUITE_P(
    Table, Decode,
    ::testing::Values(
        Case{"ascii", "abc 123", "abc 123"},
        Case{"empty", "", ""},
        Case{"hanzi", "\xB3\xC9\xBC\xA8", QString::fromUtf8("成绩")},
        Case{"full-width space", "\xA1\xA1", QString(QChar(0x3000))},
        Case{"lone 80 is the euro sign", "\x80", QString(QChar(0x20AC))},
        Case{"lone FF", "a\xFF" "b", "a" + R + "b"},
        Case{"invalid trail space", "\xB3 x", R + " x"},
        Case{"invalid trail 7F", QByteArray("\xB3\x7F", 2), R + QChar(0x7F)},
        Case{"lead byte at end", "ab\xB3", "ab" + R},
        Case{"marks then text", "\xFF\xFF\xB3\xC9", R + R + QString::fromUtf8("成")}),
    [](const auto &info) { return "case" + std::to_string(info.index); });

TEST(Encode, RoundTripsValidText) {
    const QByteArray bytes = "\xA1\xA4" "1\xA1\xAC" "6.3.0\xA1\xAC\xA1\xA4 \xB3\xC9\xBC\xA8";
    EXPECT_EQ(gbk::fromDisplay(gbk::toDisplay(bytes)), bytes);
}

TEST(Encode, WritesQuestionMarkForCharactersOutsideGbk) {
    // The emoji is a surrogate pair, two units in the QString, yet gives one mark.
    EXPECT_EQ(gbk::fromDisplay(QString::fromUtf8("a😀b")), QByteArray("a?b"));
    EXPECT_EQ(gbk::fromDisplay(QString::fromUtf8("ŉ成")), QByteArray("?\xB3\xC9"));
}

TEST(Encode, LiteralHelperGivesGbkBytes) {
    EXPECT_EQ(gbk::fromUtf8("专用网络"), QByteArray("\xD7\xA8\xD3\xC3\xCD\xF8\xC2\xE7"));
}

TEST(Validity, TellsInvalidBytesApart) {
    EXPECT_TRUE(gbk::isValid("\xB3\xC9 ok"));
    EXPECT_FALSE(gbk::isValid("\xB3"));
    EXPECT_FALSE(gbk::isValid("\xFF"));
}

TEST(Decode, LongTextBeyondFirstBuffer) {
    QByteArray bytes;
    for (int i = 0; i < 5000; ++i)
        bytes += "\xB3\xC9";
    const QString shown = gbk::toDisplay(bytes);
    // toDisplay gives its buffer one unit per byte and one more, here 10,001 for 10,000 bytes, of
    // which two-byte characters fill half.
    ASSERT_EQ(shown.size(), 5000);
    EXPECT_EQ(gbk::fromDisplay(shown), bytes);
}

// The bulk converters give exactly what the QString path gives, byte for byte.
QByteArray bulkToUtf8(QByteArrayView gbk) {
    // The five bytes already there make the bulk function append; output written from the start
    // would lose its first five bytes to mid.
    QByteArray out = "kept:";
    gbk::appendToUtf8(gbk, out);
    return out.mid(5);
}

QByteArray bulkFromUtf8(QByteArrayView utf8) {
    QByteArray out = "kept:";
    gbk::appendFromUtf8(utf8, out);
    return out.mid(5);
}

TEST(BulkConversion, GbkToUtf8MatchesTheDisplayPathForEveryPairOfBytes) {
    // Starts at 7E to take in the last two ASCII bytes, on the edge of the bytes looked up. That
    // makes 130 first bytes, 33,280 pairs.
    for (int first = 0x7E; first <= 0xFF; ++first) {
        for (int second = 0; second <= 0xFF; ++second) {
            // The length is passed with the pair because either loop's byte may be one that ends a
            // C string. The B3 added at the end is not always left over: after 80 B3 it completes
            // the pair B3 B3.
            const char pair[] = {char(first), char(second)};
            // Alone, between ASCII, and with a lead byte cut off at the end.
            for (const QByteArray &bytes : {QByteArray(pair, 2), "a" + QByteArray(pair, 2) + "b",
                                            QByteArray(pair, 2) + "\xB3"}) {
                ASSERT_EQ(bulkToUtf8(bytes), gbk::toDisplay(bytes).toUtf8()) << bytes.toHex().toStdString();
            }
        }
    }
}

TEST(BulkConversion, Utf8ToGbkMatchesTheDisplayPath) {
    QByteArray every; // every code point of the basic plane but the surrogates, and beyond it
    // Starts at 1; NUL has its own case in the table of the last test.
    for (char32_t c = 1; c < 0x10000; ++c)
        if (c < 0xD800 || c > 0xDFFF)
            every += QString::fromUcs4(&c, 1).toUtf8();
    every += "\xF0\x9F\x98\x80 \xF4\x8F\xBF\xBF";
    EXPECT_EQ(bulkFromUtf8(every), gbk::fromDisplay(QString::fromUtf8(every)));

    // The two BF bytes let longer sequences complete: E4 BD BF is one character with a stray BF
    // after it, F0 90 BF BF is one of four bytes.
    for (int first = 0x80; first <= 0xFF; ++first) {
        for (int second = 0; second <= 0xFF; ++second) {
            // After ASCII: QString::fromUtf8 drops a byte order mark at the very start.
            const QByteArray bytes = "a" + QByteArray(1, char(first)) + char(second) + "\xBF\xBFx";
            ASSERT_EQ(bulkFromUtf8(bytes), gbk::fromDisplay(QString::fromUtf8(bytes))) << bytes.toHex().toStdString();
        }
    }
}

TEST(BulkConversion, Utf8ToGbkMarksByCharacterAndByBadByte) {
    // The expected bytes are written out, so a mistake shared by both paths would show here.
    const std::pair<QByteArray, QByteArray> cases[] = {
        {"", ""},
        {QByteArray("a\0b", 3), QByteArray("a\0b", 3)},
        {"成绩 90", "\xB3\xC9\xBC\xA8 90"},
        {"a😀b", "a?b"},                  // outside GBK: one mark for the character
        {"\xE4\xBDx", "??x"},             // cut short: one mark for each byte
        {"\xED\xA0\x80", "???"},          // an encoded surrogate
        {"\xC0\x80", "??"},               // overlong
        {"\xF0\x9F\x98", "???"},          // cut short at the end
    };
    for (const auto &[utf8, expected] : cases)
        EXPECT_EQ(bulkFromUtf8(utf8).toHex(), expected.toHex()) << utf8.toHex().toStdString();
}

} // namespace
