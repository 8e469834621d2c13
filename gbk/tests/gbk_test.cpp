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
    ASSERT_EQ(shown.size(), 5000);
    EXPECT_EQ(gbk::fromDisplay(shown), bytes);
}

} // namespace
