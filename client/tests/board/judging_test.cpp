#include "board_rig.h"

#include <gtest/gtest.h>

namespace tavrin {
namespace {

struct JudgeCase {
    const char *name;
    QByteArray text;
    QList<QByteArray> tokens;
    QByteArray right, wrong;     // counters afterwards
    int cursor;                  // CursorIndex afterwards
    QByteArray typedCell0;
    QColor sourceColour0;
    QByteArray pending = {};     // Edit1 afterwards
};

const QByteArray FullWidthSpace("\xA1\xA1");

void PrintTo(const JudgeCase &c, std::ostream *os) { *os << c.name; }

class JudgingTest : public ::testing::TestWithParam<JudgeCase> {};

TEST_P(JudgingTest, JudgesCountsAndAdvances) {
    const JudgeCase &c = GetParam();
    BoardRig rig;
    rig.start(c.text + QByteArray(500, '.'));   // never the last cell of the text
    for (const QByteArray &token : c.tokens)
        rig.type(token);
    EXPECT_EQ(rig.right(), c.right);
    EXPECT_EQ(rig.wrong(), c.wrong);
    EXPECT_EQ(rig.board->CursorIndex(), c.cursor);
    EXPECT_EQ(rig.typed(0).bytes, c.typedCell0);
    EXPECT_EQ(rig.source(0).fontColour, c.sourceColour0);
    EXPECT_EQ(rig.board->Edit1(), c.pending);
}

const QColor Black = notJudgedColour();
const QColor Blue = rightColour();
const QColor Red = wrongColour();

INSTANTIATE_TEST_SUITE_P(
    Keystrokes, JudgingTest,
    ::testing::Values(
        JudgeCase{"right", "a", {"a"}, "1", "0", 1, "a", Blue},
        JudgeCase{"wrong", "a", {"b"}, "0", "1", 1, "b", Red},
        JudgeCase{"source_space_is_never_judged", " ", {"x"}, "0", "0", 1, "x", Black},
        JudgeCase{"space_on_space", " ", {" "}, "0", "0", 1, " ", Black},
        JudgeCase{"space_under_letter_is_neutral", "a", {" "}, "0", "0", 1, " ", Black},
        JudgeCase{"full_width_space_is_neutral", "a", {FullWidthSpace}, "0", "0", 1, FullWidthSpace, Black},
        JudgeCase{"control_byte", "a", {"\x01"}, "0", "1", 1, "\x01", Red},
        JudgeCase{"ampersand_is_a_character", "&", {"&"}, "1", "0", 1, "&", Blue},
        JudgeCase{"first_half_waits", "a", {"&B0"}, "0", "0", 0, "", Black, "&B0"},
        JudgeCase{"two_halves_make_one_character", "\xB0\xA1", {"&B0", "&A1"}, "1", "0", 1, "\xB0\xA1", Blue},
        JudgeCase{"halves_in_lower_case", "\xB0\xA1", {"&b0", "&a1"}, "1", "0", 1, "\xB0\xA1", Blue},
        JudgeCase{"two_halves_wrong", "\xB0\xA2", {"&B0", "&A1"}, "0", "1", 1, "\xB0\xA1", Red},
        JudgeCase{"double_byte_token", "\xB0\xA1", {"\xB0\xA1"}, "1", "0", 1, "\xB0\xA1", Blue},
        // A half that cannot start a character is a whole keystroke.
        JudgeCase{"byte_80_alone", "\x80", {"&80"}, "1", "0", 1, "\x80", Blue},
        JudgeCase{"byte_FF_alone", "\xFF", {"&FF"}, "1", "0", 1, "\xFF", Blue},
        // A first half followed by a low second byte forms one character with it.
        JudgeCase{"half_and_low_trail", "\xB0" "a", {"&B0", "a"}, "1", "0", 1, "\xB0" "a", Blue},
        // A first half followed by something that cannot complete it: two keystrokes, two cells.
        JudgeCase{"half_then_double_byte", "\xB0\xA1\xB0\xA1", {"&B0", "\xB0\xA1"}, "1", "1", 2, "\xB0", Red},
        JudgeCase{"half_then_space", "\xB0\xA1" "a", {"&B0", " "}, "0", "1", 2, "\xB0", Red},
        JudgeCase{"empty_token_is_no_keystroke", "a", {""}, "0", "0", 0, "", Black}),
    [](const auto &info) { return std::string(info.param.name); });

TEST(Judging, LoneLeadByteAtTheEndOfTheText) {
    BoardRig rig;
    rig.start("a\xB0");
    rig.type("a");
    rig.type("&B0");
    EXPECT_EQ(rig.board->CursorIndex(), 1);   // waiting for a second half
    rig.type(" ");                            // cannot follow: the lone byte is judged by itself
    EXPECT_EQ(rig.typed(1).bytes, "\xB0");
    EXPECT_EQ(rig.source(1).fontColour, rightColour());
    EXPECT_EQ(rig.right(), "2");
    EXPECT_EQ(rig.wrong(), "0");
    EXPECT_EQ(rig.board->CursorIndex(), 2);
    EXPECT_EQ(rig.typed(2).bytes, "");        // the space fell past the end of the text
}

TEST(Judging, RetypedCellCountsOnceByItsLastVerdict) {
    BoardRig rig;
    rig.start(QByteArray(500, 'a'));
    rig.type("a");
    rig.board->edClick(rig.typed(0));
    rig.type("a");   // right again: still one right character
    EXPECT_EQ(rig.right(), "1");
    rig.board->edClick(rig.typed(0));
    rig.type("x");   // now wrong: the right count gives it back
    EXPECT_EQ(rig.source(0).fontColour, wrongColour());
    EXPECT_EQ(rig.right(), "0");
    EXPECT_EQ(rig.wrong(), "1");
    rig.board->edClick(rig.typed(0));
    rig.type(" ");   // neutral: the cell keeps red
    EXPECT_EQ(rig.source(0).fontColour, wrongColour());
    EXPECT_EQ(rig.wrong(), "1");
    EXPECT_EQ(rig.typed(0).bytes, " ");
}

TEST(Judging, PageTurnReplacesCountersByEqualColourTotals) {
    BoardRig rig;
    rig.start(QByteArray(PageSize, 'a') + QByteArray(10, 'b'));
    for (int i = 0; i < PageSize; ++i)
        rig.type(i % 7 == 0 ? "x" : "a");
    // 60 wrong, 360 right: the counters were already the totals, the turn keeps them.
    EXPECT_EQ(rig.board->CorrectTotal(), 360);
    EXPECT_EQ(rig.board->WrongTotal(), 60);
    EXPECT_EQ(rig.right(), "360");
    EXPECT_EQ(rig.wrong(), "60");
    EXPECT_EQ(rig.currentpa->bytes(), "2");
    rig.typeEach("bbx");
    EXPECT_EQ(rig.right(), "362");
    EXPECT_EQ(rig.wrong(), "61");
}

TEST(Judging, CrLfSplitAcrossThePageEnd) {
    BoardRig rig;
    const QByteArray text = QByteArray(419, 'a') + "\r\n" + QByteArray(419, 'b');
    rig.start(text);
    ASSERT_EQ(rig.totalpage->bytes(), "2");
    ASSERT_EQ(rig.source(419).bytes, "\r");
    rig.typeEach(QByteArray(419, 'a') + " ");   // the space on the carriage return is neutral
    ASSERT_EQ(rig.currentpa->bytes(), "2");
    EXPECT_EQ(rig.source(0).bytes, "\n");
    EXPECT_EQ(rig.source(1).bytes, "b");
    rig.typeEach(" " + QByteArray(419, 'b'));
    EXPECT_EQ(rig.right(), "838");
    EXPECT_EQ(rig.wrong(), "0");
    EXPECT_EQ(rig.board->CursorIndex(), PageSize);
}

TEST(Judging, EmptyTextTakesNoKeystroke) {
    BoardRig rig;
    rig.start("");
    EXPECT_EQ(rig.totalpage->bytes(), "0");
    rig.typeEach("abc");
    EXPECT_EQ(rig.board->CursorIndex(), 0);
    EXPECT_EQ(rig.typed(0).bytes, "");
    EXPECT_EQ(rig.right(), "0");
    EXPECT_EQ(rig.wrong(), "0");
}

TEST(Judging, KeystrokesAfterTheLastCharacterAreDropped) {
    BoardRig rig;
    rig.start("ab");
    rig.typeEach("abcd");
    EXPECT_EQ(rig.board->CursorIndex(), 2);
    EXPECT_EQ(rig.typed(2).bytes, "");
    EXPECT_EQ(rig.typed(3).bytes, "");
    EXPECT_EQ(rig.right(), "2");
    EXPECT_EQ(rig.wrong(), "0");
}

TEST(Judging, LineBreaksOnlyNeverTurnToBlankPages) {
    // The count is 0 (line breaks are not counted), so the first page is the last one.
    BoardRig rig;
    QByteArray text;
    for (int i = 0; i < 300; ++i)
        text += "\r\n";
    rig.start(text);
    ASSERT_EQ(rig.totalpage->bytes(), "0");
    rig.typeEach(QByteArray(PageSize + 5, ' '));
    EXPECT_EQ(rig.currentpa->bytes(), "1");
    EXPECT_EQ(rig.board->CursorIndex(), PageSize);
}

TEST(Judging, PageNumbersCompareAsNumbers) {
    BoardRig rig;
    rig.start(QByteArray(10 * PageSize, 'a'));
    rig.currentpa->setBytes("9");   // "9" and "10": as texts the last page would never come
    rig.typeEach(QByteArray(PageSize, 'a'));
    EXPECT_EQ(rig.currentpa->bytes(), "10");
    rig.typeEach(QByteArray(PageSize, 'a'));
    EXPECT_EQ(rig.currentpa->bytes(), "10");
    EXPECT_EQ(rig.board->CursorIndex(), PageSize);
}

TEST(Judging, KeystrokeThatTurnsThePageIsJudgedOnTheNewPage) {
    BoardRig rig;
    rig.start(QByteArray(PageSize, 'a') + "bc");
    rig.totalpage->setBytes("1");   // the page count arrives late: the page stays full
    rig.typeEach(QByteArray(PageSize, 'a'));
    ASSERT_EQ(rig.board->CursorIndex(), PageSize);
    rig.totalpage->setBytes("2");
    rig.type("b");
    EXPECT_EQ(rig.currentpa->bytes(), "2");
    EXPECT_EQ(rig.typed(0).bytes, "b");
    EXPECT_EQ(rig.source(0).fontColour, rightColour());
    EXPECT_EQ(rig.board->CursorIndex(), 1);
    EXPECT_EQ(rig.right(), "421");
}

} // namespace
} // namespace tavrin
