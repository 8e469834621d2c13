#pragma once
// The rows as UTF-8 CSV for scripts: a header row of column names, LF line ends, fields quoted
// only where needed, a null value as an empty field.
#include "score_table.h"

#include <QByteArray>
#include <QByteArrayView>

#include <functional>

namespace pelund {

// Hands the CSV to `write` in pieces of about 64 KiB, so that a long table is never held twice;
// stops at the first piece `write` refuses and returns false then.
bool writeScoreCsv(const ScoreTable &table, const std::function<bool(QByteArrayView)> &write);

// The whole CSV in one buffer.
QByteArray formatScoreCsv(const ScoreTable &table);

} // namespace pelund
