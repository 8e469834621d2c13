/*
 * Checks where the cursor goes when characters are typed, cells are clicked and pages turn, and
 * that the cursor bar, capture control and hint label go with it. Each cursor test builds its own
 * BoardRig, starts a text and then drives the board by keystrokes, clicks or PlaceCursor. Many
 * texts have 900 characters, more than two pages of 420, so that the end of the text stays out of
 * reach. The last test covers the parsing of hex bytes.
 */
#include "board_rig.h"

#include <QTest>
#include <gtest/gtest.h>

namespace tavrin {
namespace {

// Compares the logical position with the widgets' pixels: column 3 in row 0 means index 3, the bar
// at (70, 59) and the capture control at (70, 41).
void expectCursorAt(const BoardRig &rig, int column, int row) {
    EXPECT_EQ(rig.board->CursorColumn(), column);
    EXPECT_EQ(rig.board->CursorRow(), row);
    EXPECT_EQ(rig.board->CursorIndex(), row * CellsPerRow + column);
    EXPECT_EQ(rig.curflash->pos(), QPoint(10 * column + 40, 70 * row + 59));
    EXPECT_EQ(rig.temp->pos(), QPoint(10 * column + 40, 70 * row + 41));
    EXPECT_TRUE(rig.curflash->isVisible());
}

TEST(Cursor, AdvancesAlongTheRow) {
    BoardRig rig;
    rig.start(QByteArray(900, 'a'));
    rig.typeEach("aaa");
    expectCursorAt(rig, 3, 0);
}

TEST(Cursor, WrapsAfterColumn69) {
    BoardRig rig;
    rig.start(QByteArray(900, 'a'));
    // Fills columns 0 to 68, so the cursor stands on the row's last cell and the next keystroke
    // has to wrap.
    rig.typeEach(QByteArray(69, 'a'));
    expectCursorAt(rig, 69, 0);
    rig.type("a");
    expectCursorAt(rig, 0, 1);
    // From index 70, these 349 keystrokes lead to index 419, the last cell of the page.
    rig.typeEach(QByteArray(4 * 70 + 69, 'a'));
    expectCursorAt(rig, 69, 5);
}

TEST(Cursor, TurnsThePageAfterCell419) {
    BoardRig rig;
    rig.start(QByteArray(900, 'a'));
    rig.typeEach(QByteArray(PageSize, 'a'));
    expectCursorAt(rig, 0, 0);
    EXPECT_EQ(rig.currentpa->bytes(), "2");
    // The new page starts with empty, unjudged cells, while the count of right characters carries
    // on from the page before.
    EXPECT_EQ(rig.typed(0).bytes, "");
    EXPECT_EQ(rig.source(0).fontColour, notJudgedColour());
    EXPECT_EQ(rig.right(), "420");
}

TEST(Cursor, PastTheEndOfTheLastPageUntilAClick) {
    BoardRig rig;
    rig.start(QByteArray(PageSize, 'a'));
    rig.typeEach(QByteArray(PageSize, 'a'));
    EXPECT_EQ(rig.board->CursorIndex(), PageSize);
    // The column goes one past the row, to 70, but the bar stays at column 69 of row 5: 10 * 69 +
    // 40 = 730 and 70 * 5 + 59 = 409.
    EXPECT_EQ(rig.board->CursorColumn(), CellsPerRow);
    EXPECT_EQ(rig.curflash->pos(), QPoint(730, 409));   // still under the last cell
    rig.typeEach("bbb");
    EXPECT_EQ(rig.board->CursorIndex(), PageSize);
    EXPECT_EQ(rig.typed(419).bytes, "a");
    EXPECT_EQ(rig.right(), "420");
    EXPECT_EQ(rig.wrong(), "0");
    EXPECT_EQ(rig.currentpa->bytes(), "1");

    rig.board->edClick(rig.typed(5));
    expectCursorAt(rig, 5, 0);
    // Cell 5 already counted as right, so the wrong retype moves it from one counter to the other:
    // 420 becomes 419 and 0 becomes 1.
    rig.type("b");
    EXPECT_EQ(rig.source(5).fontColour, wrongColour());
    EXPECT_EQ(rig.right(), "419");
    EXPECT_EQ(rig.wrong(), "1");
    expectCursorAt(rig, 6, 0);
}

struct ClickCase {
    int column, row;
};

// GoogleTest picks this overload to describe the parameter when a case fails.
void PrintTo(const ClickCase &c, std::ostream *os) { *os << "column " << c.column << " row " << c.row; }

class ClickTest : public ::testing::TestWithParam<ClickCase> {};

TEST_P(ClickTest, MouseOnATypedCellMovesTheCursorThere) {
    const ClickCase c = GetParam();
    BoardRig rig;
    rig.start(QByteArray(900, 'a'));
    // The second character is wrong on purpose, which leaves one verdict of each kind to find
    // unchanged after the click.
    rig.typeEach("ab");
    const BoardCell &cell = rig.typed(c.row * CellsPerRow + c.column);
    EXPECT_EQ(cell.rect, QRect(40 + 10 * c.column, 42 + 70 * c.row, 10, 16));
    QTest::mouseClick(rig.clientpan, Qt::LeftButton, {}, cell.rect.center());
    expectCursorAt(rig, c.column, c.row);
    // A click judges nothing and changes no cell.
    EXPECT_EQ(rig.typed(1).bytes, "b");
    EXPECT_EQ(rig.source(1).fontColour, wrongColour());
    EXPECT_EQ(rig.right(), "1");
    EXPECT_EQ(rig.wrong(), "1");
}

// Only the first two cells have been typed when the click comes; the others show that the cursor
// may jump ahead to empty cells.
INSTANTIATE_TEST_SUITE_P(Cells, ClickTest,
                         ::testing::Values(ClickCase{0, 0}, ClickCase{1, 0}, ClickCase{69, 0}, ClickCase{0, 1},
                                           ClickCase{33, 2}, ClickCase{12, 3}, ClickCase{50, 4}, ClickCase{69, 5}));

TEST(Cursor, ClicksOutsideTypedCellsDoNothing) {
    BoardRig rig;
    rig.start(QByteArray(900, 'a'));
    rig.typeEach("aaa");
    // In turn: a source cell, a point left of the first column at x 40, one right of the last
    // column's end at x 740, and one just below a typed cell, which covers y 42 to 57.
    for (const QPoint p : {rig.source(10).rect.center(), QPoint(20, 50), QPoint(745, 50), QPoint(100, 60)})
        QTest::mouseClick(rig.clientpan, Qt::LeftButton, {}, p);
    rig.board->edClick(rig.source(10));   // only typed cells are clickable
    expectCursorAt(rig, 3, 0);
}

TEST(Cursor, HintLabelFollowsTheCursorAboveTheSourceLine) {
    BoardRig rig;
    QList<QByteArray> asked;
    rig.board->setHintLookup([&](const QByteArray &source) {
        asked.append(source);
        // Only double-byte characters get a hint, so the label must be empty on the letters and
        // filled on the third cell.
        return source.size() < 2 ? QByteArray() : "hint " + source;
    });
    rig.board->setHintMode(true);
    rig.start("ab\xB0\xA1" + QByteArray(900, 'c'));
    rig.board->PlaceCursor(0, 0);
    EXPECT_EQ(rig.inputhelp->pos(), QPoint(40, 3));
    EXPECT_EQ(rig.inputhelp->bytes(), "");
    rig.typeEach("ab");
    EXPECT_EQ(asked.last(), "\xB0\xA1");
    EXPECT_EQ(rig.inputhelp->bytes(), "hint \xB0\xA1");
    // Two letters put the cursor in column 2, hence x = 10 * 2 + 40.
    EXPECT_EQ(rig.inputhelp->pos(), QPoint(60, 3));

    // Every cell: the label stays inside the board and never covers the cursor's cells.
    for (int row = 0; row < PageRows; ++row) {
        for (int column = 0; column < CellsPerRow; ++column) {
            rig.board->PlaceCursor(column, row);
            const QRect label = rig.inputhelp->geometry();
            const int index = row * CellsPerRow + column;
            ASSERT_TRUE(rig.clientpan->rect().contains(label)) << index;
            ASSERT_FALSE(label.intersects(rig.typed(index).rect)) << index;
            ASSERT_FALSE(label.intersects(rig.source(index).rect)) << index;
            ASSERT_EQ(label.top(), 70 * row + 3);
        }
    }
    // The cursor is at x 730 here, but the label rests against the board's right edge.
    rig.board->PlaceCursor(69, 0);
    EXPECT_EQ(rig.inputhelp->x(), rig.clientpan->width() - HintWidth);
}

TEST(Cursor, HintLabelStaysWhereItIsWithoutHintMode) {
    BoardRig rig;
    // An x of 8 lies left of the first column at 40, so a label that followed the cursor would be
    // noticed.
    rig.inputhelp->move(8, 3);
    rig.start(QByteArray(900, 'a'));
    rig.typeEach("aaaa");
    EXPECT_EQ(rig.inputhelp->pos(), QPoint(8, 3));
}

TEST(HexByte, ReadsTwoDigitsOfEitherCase) {
    EXPECT_EQ(TypingBoard::HexByte("B0"), 0xB0);
    EXPECT_EQ(TypingBoard::HexByte("b0"), 0xB0);
    EXPECT_EQ(TypingBoard::HexByte("0F"), 0x0F);
    EXPECT_EQ(TypingBoard::HexByte("FF"), 0xFF);
    // Besides a wrong digit and wrong lengths, these include a leading space and a sign, which
    // parsers such as strtol accept.
    for (const QByteArray bad : {"G0", "B", "B00", "", " B", "+F"})
        EXPECT_FALSE(TypingBoard::HexByte(bad).has_value()) << bad.constData();
}

} // namespace
} // namespace tavrin
