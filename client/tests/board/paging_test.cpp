/*
 * Checks how the board counts a contest text and cuts it into pages of 420 cells. The two follow
 * different rules: counting leaves out line breaks and refuses double-byte text, while gethan
 * gives line breaks cells of their own and puts a two-byte character into one cell. gethan also
 * removes what it loads from the front of the contest text, so repeated calls walk through it page
 * by page.
 */
#include "board_rig.h"

#include <gtest/gtest.h>

namespace tavrin {
namespace {

struct CountCase {
    const char *name;
    QByteArray text;
    // -1 means the text was refused. The field is written even then: "a\xB0\xA1" shows 2, one for
    // the letter and one for the pair of high bytes, whereas a lone high byte adds nothing.
    int result;          // CountTextChars
    QByteArray shown;    // totaolzishu afterwards
    int pages;           // page count of a non-negative result
};

void PrintTo(const CountCase &c, std::ostream *os) { *os << c.name; }

class CountTextCharsTest : public ::testing::TestWithParam<CountCase> {};

TEST_P(CountTextCharsTest, CountsAndPages) {
    const CountCase &c = GetParam();
    BoardRig rig;
    EXPECT_EQ(rig.board->CountTextChars(c.text), c.result);
    EXPECT_EQ(rig.totaolzishu->bytes(), c.shown);
    // A refused text has no page count to compare, so the 0 in those rows is only a filler.
    if (c.result >= 0) {
        EXPECT_EQ(TypingBoard::pageCount(c.result), c.pages);
    }
}

// Counting starts at byte 20: of \x14, \x1F and \x13 the first two count and the last, 19, does
// not. Lengths 420, 421 and 840 sit on both sides of a page boundary.
INSTANTIATE_TEST_SUITE_P(
    Texts, CountTextCharsTest,
    ::testing::Values(
        CountCase{"empty", "", 0, "0", 0},
        CountCase{"letters", "abc", 3, "3", 1},
        CountCase{"line_breaks_not_counted", "a\r\nb", 2, "2", 1},
        CountCase{"bytes_20_to_31_count", "\x14\x1F\x13", 2, "2", 1},
        CountCase{"one_byte_127_not_counted", "a\x7F", 1, "1", 1},
        CountCase{"lone_lead_byte_not_refused", "ab\xB0", 2, "2", 1},
        CountCase{"double_byte_refused", "a\xB0\xA1", -1, "2", 0},
        CountCase{"bytes_80_and_FF_refused", "\x80\xFF", -1, "1", 0},
        CountCase{"exactly_one_page", QByteArray(420, 'a'), 420, "420", 1},
        CountCase{"one_more_than_a_page", QByteArray(421, 'a'), 421, "421", 2},
        CountCase{"two_pages", QByteArray(840, 'a'), 840, "840", 2}),
    [](const auto &info) { return std::string(info.param.name); });

TEST(PageCount, RoundsUpAndRefusesNegatives) {
    EXPECT_EQ(TypingBoard::pageCount(0), 0);
    EXPECT_EQ(TypingBoard::pageCount(1), 1);
    // 841 is two full pages and one character, which needs a third page.
    EXPECT_EQ(TypingBoard::pageCount(841), 3);
    EXPECT_EQ(TypingBoard::pageCount(-1), 0);
}

struct PagingCase {
    const char *name;
    QByteArray text;
    QList<QByteArray> cells;   // the first source cells of the page; every later cell is empty
};

void PrintTo(const PagingCase &c, std::ostream *os) { *os << c.name; }

class GethanTest : public ::testing::TestWithParam<PagingCase> {};

TEST_P(GethanTest, CutsCharactersIntoCells) {
    const PagingCase &c = GetParam();
    BoardRig rig;
    rig.board->setContestText(c.text);
    rig.board->gethan(PageSize);
    // Goes through the whole page, so text left in a later cell is noticed too. ASSERT stops at
    // the first wrong cell instead of reporting hundreds.
    for (int i = 0; i < PageSize; ++i) {
        const QByteArray expected = i < c.cells.size() ? c.cells[i] : QByteArray();
        ASSERT_EQ(rig.source(i).bytes, expected) << "cell " << i;
        ASSERT_EQ(rig.source(i).fontColour, notJudgedColour()) << "cell " << i;
    }
    // The texts here are shorter than a page, so one call uses them up.
    EXPECT_TRUE(rig.board->ContestText().isEmpty());
}

// A lead byte takes whatever byte follows, even a plain letter, and stands alone only at the end;
// 80 and FF are not lead bytes. Literals such as "\xB0" "a" are split because a hex escape would
// otherwise swallow the a.
INSTANTIATE_TEST_SUITE_P(
    Texts, GethanTest,
    ::testing::Values(
        PagingCase{"letters", "ab", {"a", "b"}},
        PagingCase{"double_byte", "\xB0\xA1x", {"\xB0\xA1", "x"}},
        PagingCase{"lead_takes_a_low_byte", "\xB0" "a!", {"\xB0" "a", "!"}},
        PagingCase{"lone_lead_byte_at_the_end", "a\xB0", {"a", "\xB0"}},
        PagingCase{"byte_80_stands_alone", "\x80" "a", {"\x80", "a"}},
        PagingCase{"byte_FF_stands_alone", "\xFF" "a", {"\xFF", "a"}},
        PagingCase{"line_breaks_take_cells", "a\r\nb", {"a", "\r", "\n", "b"}},
        PagingCase{"empty", "", {}}),
    [](const auto &info) { return std::string(info.param.name); });

TEST(Gethan, SecondPageOf421LettersHoldsOneLetter) {
    BoardRig rig;
    rig.board->setContestText(QByteArray(420, 'a') + "z");
    rig.board->gethan(PageSize);
    EXPECT_EQ(rig.source(419).bytes, "a");
    EXPECT_EQ(rig.board->ContestText(), "z");
    rig.board->gethan(PageSize);
    EXPECT_EQ(rig.source(0).bytes, "z");
    // The first page filled these cells with a, so a short page must clear what it does not use.
    EXPECT_EQ(rig.source(1).bytes, "");
    EXPECT_EQ(rig.source(419).bytes, "");
}

TEST(Gethan, LoadingResetsColoursAndTypedCells) {
    BoardRig rig;
    // Two full pages, so the second gethan call still has letters to load over the judged cells.
    rig.start(QByteArray(840, 'a'));
    rig.typeEach("ab");
    ASSERT_EQ(rig.source(0).fontColour, rightColour());
    ASSERT_EQ(rig.source(1).fontColour, wrongColour());
    rig.board->gethan(PageSize);
    EXPECT_EQ(rig.source(0).fontColour, notJudgedColour());
    EXPECT_EQ(rig.source(1).fontColour, notJudgedColour());
    EXPECT_EQ(rig.typed(0).bytes, "");
    EXPECT_EQ(rig.typed(1).bytes, "");
}

TEST(Gethan, UnusedSlotsStayEmpty) {
    BoardRig rig;
    rig.start(QByteArray(840, 'a'));
    // The slots past the page get neither text nor a rectangle, even though another page of text
    // is waiting.
    for (int i = PageSize; i < CellSlots; ++i) {
        EXPECT_TRUE(rig.source(i).bytes.isEmpty());
        EXPECT_TRUE(rig.source(i).rect.isNull());
        EXPECT_TRUE(rig.typed(i).rect.isNull());
    }
}

} // namespace
} // namespace tavrin
