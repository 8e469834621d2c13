/*
 * Checks how score rows are sorted and how a table stores their fields. The sorting tests fill a
 * ScoreTable, let sortScoreRows rearrange it in place and read the rows back; one-letter names
 * joined in row order make order and stability visible in a single string. The last test works on
 * the stored fields directly and moves rows with reorderRows.
 */
#include "score_order.h"

#include <gtest/gtest.h>

#include <tuple>

using namespace pelund;

namespace {

// Columns not set here stay empty.
void appendRow(ScoreTable &table, QByteArrayView number, QByteArrayView score, QByteArrayView name) {
    ScoreFields row;
    row[Number] = number;
    row[Score] = score;
    row[Name] = name;
    table.appendRow(row);
}

std::string names(const ScoreTable &table) {
    std::string out;
    for (std::size_t r = 0; r < table.rowCount(); ++r)
        out += table.field(r, Name).toByteArray().toStdString();
    return out;
}

TEST(ScoreOrder, NumbersCompareAsNumbersAndTiesKeepTableOrder) {
    ScoreTable table;
    // The rows include pairs that differ as text but tie as numbers, "2" with "02" and "90" with
    // "90.0", as well as empty values and the non-number "x7".
    for (const auto &[number, score, name] : {std::tuple{"10", "90", "a"}, {"2", "72.5", "b"}, {"100", "90", "c"},
                                              {"9", "100", "d"}, {"", "", "e"}, {"x7", "90.0", "f"}, {"02", "", "g"}})
        appendRow(table, number, score, name);
    struct Case {
        ScoreOrder order;
        const char *expected;
    } cases[] = {
        // empty first, then 2 = 02 (table order), 9, 10, 100, then text
        {ScoreOrder::ByNumber, "ebgdacf"},
        // 100, then the three 90s in table order, 72.5, then the empty ones in table order
        {ScoreOrder::ByScore, "dacfbeg"},
    };
    for (const Case &c : cases) {
        // Each order starts from a fresh copy; sorting the same table twice would break ties by
        // the first result instead of by table order.
        ScoreTable rows = table;
        sortScoreRows(rows, c.order);
        EXPECT_EQ(names(rows), c.expected);
        EXPECT_EQ(rows.field(0, Score), c.order == ScoreOrder::ByScore ? "100" : ""); // fields move with their row
    }
}

TEST(ScoreOrder, EmptyTableAndLargeTiedTableStayStable) {
    ScoreTable none;
    sortScoreRows(none, ScoreOrder::ByScore);
    EXPECT_EQ(none.rowCount(), 0u);

    ScoreTable tied;
    // Numbers fall from 500 to 1 while scores alternate between 60 and 50, so tied rows start out
    // apart. A small table could come out stable by chance.
    for (int i = 0; i < 500; ++i)
        appendRow(tied, QByteArray::number(500 - i), i % 2 ? "50" : "60", "");
    sortScoreRows(tied, ScoreOrder::ByScore);
    for (std::size_t i = 1; i < 500; ++i) {
        if (tied.field(i - 1, Score) == tied.field(i, Score)) // same score: table order (numbers descending)
            EXPECT_GT(tied.field(i - 1, Number).toInt(), tied.field(i, Number).toInt());
    }
    // Before sorting no two neighbours share a score, so the loop above would compare nothing in
    // an unsorted table; these two checks show that the sort took place.
    EXPECT_EQ(tied.field(0, Score), "60");
    EXPECT_EQ(tied.field(499, Score), "50");
}

TEST(ScoreTable, RowsKeepTheirFieldsAndAFieldEndsAtItsFirstNul) {
    ScoreTable table;
    ScoreFields first;
    first[Number] = "7";
    first[Name] = "\xB3\xC9\xBC\xA8";
    // The explicit length of 7 takes in the NUL and the "off" after it, so the table has to do the
    // cutting.
    first[Organisation] = QByteArrayView("cut\0off", 7);
    table.appendRow(first);
    table.appendRow(ScoreFields{});
    ASSERT_EQ(table.rowCount(), 2u);
    const ScoreFields read = table.row(0);
    EXPECT_EQ(read[Number], "7");
    EXPECT_EQ(read[Name], "\xB3\xC9\xBC\xA8");
    EXPECT_EQ(read[Organisation], "cut");
    EXPECT_TRUE(read[Score].isEmpty());
    // field and row must agree for each column, and a row appended without values must read as
    // empty throughout.
    for (int c = 0; c < ColumnCount; ++c) {
        EXPECT_EQ(table.field(0, ScoreColumn(c)), read[c]) << c;
        EXPECT_TRUE(table.field(1, ScoreColumn(c)).isEmpty()) << c;
    }
    table.reorderRows({1, 0});
    EXPECT_EQ(table.field(1, Name), "\xB3\xC9\xBC\xA8");
    EXPECT_TRUE(table.field(0, Name).isEmpty());
}

} // namespace
