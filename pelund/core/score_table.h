#pragma once
// The score rows as the window, the report and the exports see them.
#include "score_columns.h"

#include <QByteArray>

#include <array>
#include <initializer_list>
#include <vector>

namespace pelund {

// One contestant result: the GBK text form of every column, a null value as empty text.
using ScoreRow = std::array<QByteArray, ColumnCount>;

struct ScoreTable {
    std::vector<ScoreRow> rows;
    std::array<bool, ColumnCount> present{}; // the table has this column; a missing one reads empty
    std::array<bool, ColumnCount> numeric{}; // the column's type is a number type

    // The error report text for the first of `needed` that the table lacks, empty when all are there.
    QByteArray missingColumnError(std::initializer_list<ScoreColumn> needed) const;
};

} // namespace pelund
