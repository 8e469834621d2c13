#pragma once
// The score rows as the window, the report and the exports see them.
#include "score_columns.h"

#include <QByteArray>
#include <QByteArrayView>

#include <array>
#include <cstdint>
#include <initializer_list>
#include <vector>

namespace pelund {

// One contestant result: the GBK text form of every column, a null value as empty text.
using ScoreFields = std::array<QByteArrayView, ColumnCount>;

// The rows in their current order. Their texts lie in one buffer, every field followed by a NUL
// (no value holds one: the reading library hands out C strings), so a table of 20,000 rows
// takes a few allocations rather than one per field.
class ScoreTable {
public:
    std::array<bool, ColumnCount> present{}; // the table has this column; a missing one reads empty
    std::array<bool, ColumnCount> numeric{}; // the column's type is a number type

    std::size_t rowCount() const { return rowStarts_.size(); }
    // Views into the table: valid until it is changed or destroyed.
    QByteArrayView field(std::size_t row, ScoreColumn column) const;
    ScoreFields row(std::size_t row) const;

    // A field ends at its first NUL, as a C string does. False, and nothing appended, when the
    // table's text would pass 4 GiB.
    bool appendRow(const ScoreFields &fields);
    // The rows' fields in one buffer, each ended by its NUL, row after row: as read, before any
    // reordering. adoptRows() makes a table of such a buffer without copying it; it fails
    // (nothing adopted) unless the buffer holds exactly `rows` rows.
    const QByteArray &rowsText() const { return text_; }
    bool adoptRows(QByteArray text, std::size_t rows);
    // Row i becomes the row that was at order[i]; `order` holds every row once.
    void reorderRows(std::vector<std::uint32_t> order);

    // The error report text for the first of `needed` that the table lacks, empty when all are there.
    QByteArray missingColumnError(std::initializer_list<ScoreColumn> needed) const;

private:
    QByteArray text_;
    std::vector<std::uint32_t> rowStarts_; // where each row's text begins
};

} // namespace pelund
