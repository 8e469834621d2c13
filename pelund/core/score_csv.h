#pragma once
// The rows as UTF-8 CSV for scripts: a header row of column names, LF line ends, fields quoted
// only where needed, a null value as an empty field.
#include "score_table.h"

#include <QByteArray>

namespace pelund {

QByteArray formatScoreCsv(const ScoreTable &table);

} // namespace pelund
