/*
 * Runs raw file bytes through prepareContestText and checks either the exact prepared bytes or a
 * refusal that carries an error. The tables for the English and the Chinese edition share one
 * helper. The built-in samples must pass through unchanged, and a file that cannot be found must
 * be named in the error.
 */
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

// N is deduced from the table. ASSERT_TRUE returns from this helper, so a wrongly refused text
// ends the table there, while the other mismatches let the next case run.
template <size_t N> void expectPrepared(const TextCase (&cases)[N], tavrin::server::Edition edition) {
    for (const TextCase &c : cases) {
        QString error;
        const auto text = prepareContestText(c.file, &error, edition);
        if (c.expected.isEmpty()) {
            EXPECT_FALSE(text.has_value()) << c.label;
            EXPECT_FALSE(error.isEmpty()) << c.label;
        } else {
            ASSERT_TRUE(text.has_value()) << c.label << ": " << error.toStdString();
            EXPECT_EQ(*text, c.expected) << c.label;
        }
    }
}

TEST(ContestText, PreparesOrRefusesAsTheEnglishEditionNeeds) {
    // Rows with a NUL or a control byte give their length, since a plain literal would end at the
    // NUL. Literals are split after an escape because "\x7Fb" would be read as one longer hex
    // number.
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
    expectPrepared(cases, tavrin::server::Edition::English);
}

TEST(ContestText, AChineseContestTakesGbkCharactersButNoBrokenPairOrTransferMarker) {
    using tavrin::server::Edition;
    // In the end marker row B3 A1 and AC 69 are two whole pairs, yet bytes two to four read A1 AC
    // 69, so the search has to go by bytes and not by characters.
    const TextCase cases[] = {
        {"GBK Chinese with full-width punctuation", gbk::fromUtf8("春天来了，花开了。"), gbk::fromUtf8("春天来了，花开了。")},
        {"UTF-8 Chinese becomes GBK", "\xE6\x88\x90\xE7\xBB\xA9 ok", gbk::fromUtf8("成绩 ok")},
        {"English text", "Hello world.", "Hello world."},
        {"line breaks between paragraphs", gbk::fromUtf8("第一段。\r\n第二段。"), gbk::fromUtf8("第一段。 第二段。")},
        {"a lead byte at the end", "abc\xB3", ""},
        {"a lead byte before a space", "\xB3 abc", ""},
        {"a lone 80", "a\x80" "b", ""},
        {"the end marker across two characters", "\xB3\xA1\xAC\x69", ""},
        {"the probe marker", "ab\xA1\xAC" "j", ""},
        {"control byte", QByteArray("\xB3\xC9\x01", 3), ""},
    };
    expectPrepared(cases, Edition::Chinese);
}

TEST(ContestText, EachEditionsSampleTextIsAcceptedUnchanged) {
    using tavrin::server::Edition;
    for (const Edition edition : {Edition::English, Edition::Chinese}) {
        QString error;
        const QByteArray sample = tavrin::server::sampleContestText(edition);
        EXPECT_GT(tavrin::server::textCharacters(sample), 420); // more than one page
        // A refusal turns into an empty array here, which cannot equal a sample of more than 420
        // characters.
        EXPECT_EQ(prepareContestText(sample, &error, edition).value_or(QByteArray()), sample) << error.toStdString();
    }
    QString error;
    EXPECT_FALSE(prepareContestText(tavrin::server::sampleContestText(Edition::Chinese), &error, Edition::English));
}

TEST(ContestText, MissingFileSaysSo) {
    QString error;
    EXPECT_FALSE(tavrin::server::loadContestText("/nonexistent/text.txt", &error));
    EXPECT_TRUE(error.contains("/nonexistent/text.txt"));
}

} // namespace
