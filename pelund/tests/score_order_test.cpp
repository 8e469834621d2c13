#include "score_order.h"

#include <gtest/gtest.h>

using namespace pelund;

namespace {

ScoreRow row(const char *number, const char *score, const char *name) {
    ScoreRow r;
    r[Number] = number;
    r[Score] = score;
    r[Name] = name;
    return r;
}

std::string names(const std::vector<ScoreRow> &rows) {
    std::string out;
    for (const ScoreRow &r : rows)
        out += r[Name].toStdString();
    return out;
}

TEST(ScoreOrder, NumbersCompareAsNumbersAndTiesKeepTableOrder) {
    const std::vector<ScoreRow> table = {
        row("10", "90", "a"), row("2", "72.5", "b"), row("100", "90", "c"), row("9", "100", "d"),
        row("", "", "e"),     row("x7", "90.0", "f"), row("02", "", "g"),
    };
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
        std::vector<ScoreRow> rows = table;
        sortScoreRows(rows, c.order);
        EXPECT_EQ(names(rows), c.expected);
    }
}

TEST(ScoreOrder, EmptyTableAndLargeTiedTableStayStable) {
    std::vector<ScoreRow> none;
    sortScoreRows(none, ScoreOrder::ByScore);
    EXPECT_TRUE(none.empty());

    std::vector<ScoreRow> tied;
    for (int i = 0; i < 500; ++i)
        tied.push_back(row(QByteArray::number(500 - i).constData(), i % 2 ? "50" : "60", ""));
    sortScoreRows(tied, ScoreOrder::ByScore);
    for (int i = 1; i < 500; ++i) {
        if (tied[i - 1][Score] == tied[i][Score]) // same score: table order (numbers descending)
            EXPECT_GT(tied[i - 1][Number].toInt(), tied[i][Number].toInt());
    }
    EXPECT_EQ(tied.front()[Score], "60");
    EXPECT_EQ(tied.back()[Score], "50");
}

} // namespace
