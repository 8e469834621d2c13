#include "contest_text.h"

#include "gbk.h"

#include <gtest/gtest.h>

using tavrin::server::prepareContestText;

namespace {

struct TextCase {
    const char *label;
    QByteArray file;
    QByteArray expected; // empty: refused
};

TEST(ContestText, PreparesOrRefusesAsTheEnglishEditionNeeds) {
    const TextCase cases[] = {
        {"plain ASCII", "Hello world.", "Hello world."},
        {"CRLF and LF become one space each", "one\r\ntwo\nthree\rfour", "one two three four"},
        {"tabs become spaces, ends trimmed", "\ta\tb \n", "a b"},
        {"UTF-8 byte-order mark dropped", "\xEF\xBB\xBFHi", "Hi"},
        {"UTF-8 Chinese refused", "abc\xE4\xB8\xAD", ""},
        {"GBK Chinese refused", "abc" + gbk::fromUtf8("成绩"), ""},
        {"full-width space refused", "a\xA1\xA1" "b", ""},
        {"control byte refused", QByteArray("a\x01" "b", 3), ""},
        {"DEL refused", "a\x7F" "b", ""},
        {"NUL refused", QByteArray("a\0b", 3), ""},
        {"empty refused", "", ""},
        {"only line breaks refused", "\r\n\r\n", ""},
    };
    for (const TextCase &c : cases) {
        QString error;
        const auto text = prepareContestText(c.file, &error);
        if (c.expected.isEmpty()) {
            EXPECT_FALSE(text.has_value()) << c.label;
            EXPECT_FALSE(error.isEmpty()) << c.label;
        } else {
            ASSERT_TRUE(text.has_value()) << c.label << ": " << error.toStdString();
            EXPECT_EQ(*text, c.expected) << c.label;
        }
    }
}

TEST(ContestText, SampleTextIsAcceptedUnchanged) {
    QString error;
    const QByteArray sample = tavrin::server::sampleContestText();
    EXPECT_GT(sample.size(), 420); // more than one page
    EXPECT_EQ(prepareContestText(sample, &error).value_or(QByteArray()), sample);
}

TEST(ContestText, MissingFileSaysSo) {
    QString error;
    EXPECT_FALSE(tavrin::server::loadContestText("/nonexistent/text.txt", &error));
    EXPECT_TRUE(error.contains("/nonexistent/text.txt"));
}

} // namespace
