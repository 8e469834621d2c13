#pragma once
// The window's two orders, done in the module because the reading library has no ORDER BY.
#include "score_table.h"

namespace pelund {

enum class ScoreOrder {
    ByNumber, // 编号 ascending
    ByScore,  // 考试分数 descending
};

ScoreColumn orderKey(ScoreOrder order);

// Stable: rows with equal keys keep their table order. Numbers compare as numbers (2 < 10 < 100);
// as in the database engine, empty values are the smallest and come first ascending, last
// descending; other texts come after all numbers, by their bytes.
void sortScoreRows(ScoreTable &table, ScoreOrder order);

} // namespace pelund
