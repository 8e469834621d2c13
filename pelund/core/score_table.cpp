/*
 * Keeps all rows in one text buffer, each field ended by a NUL, with a 32-bit start offset per
 * row. Fields are found by walking the NULs from the row's start, so each row must hold exactly
 * ColumnCount of them. Rows are appended singly or adopted as a whole buffer, and reordering
 * touches only the offsets.
 */
#include "score_table.h"

#include "pelund_texts.h"

#include <cstring>
#include <limits>

namespace pelund {

QByteArrayView ScoreTable::field(std::size_t row, ScoreColumn column) const {
    const char *start = text_.constData() + rowStarts_[row];
    for (int c = 0; c < column; ++c)
        start += std::strlen(start) + 1;
    return QByteArrayView(start, static_cast<qsizetype>(std::strlen(start)));
}

ScoreFields ScoreTable::row(std::size_t row) const {
    ScoreFields fields;
    const char *start = text_.constData() + rowStarts_[row];
    for (QByteArrayView &field : fields) {
        field = QByteArrayView(start, static_cast<qsizetype>(std::strlen(start)));
        start += field.size() + 1;
    }
    return fields;
}

bool ScoreTable::appendRow(const ScoreFields &fields) {
    std::array<qsizetype, ColumnCount> sizes;
    qsizetype total = 0;
    for (int c = 0; c < ColumnCount; ++c) {
        // A field is cut at its first NUL, since an embedded one would shift every later field of
        // the row.
        sizes[c] = static_cast<qsizetype>(qstrnlen(fields[c].data(), static_cast<size_t>(fields[c].size())));
        total += sizes[c] + 1;
    }
    const qsizetype start = text_.size();
    if (start + total > std::numeric_limits<std::uint32_t>::max())
        return false;
    // Resizing can move the text, so views handed out earlier by row() or field() may dangle
    // afterwards.
    text_.resize(start + total);
    char *out = text_.data() + start;
    for (int c = 0; c < ColumnCount; ++c) {
        if (sizes[c] > 0)
            std::memcpy(out, fields[c].data(), static_cast<size_t>(sizes[c]));
        out += sizes[c];
        *out++ = '\0';
    }
    rowStarts_.push_back(static_cast<std::uint32_t>(start));
    return true;
}

bool ScoreTable::adoptRows(QByteArray text, std::size_t rows) {
    // A row takes at least ten bytes, its NULs alone: 25 bytes cannot hold 3 rows, which is
    // refused before memory is reserved for them.
    if (text.size() > std::numeric_limits<std::uint32_t>::max() || rows > std::size_t(text.size()) / ColumnCount)
        return false;
    std::vector<std::uint32_t> starts;
    starts.reserve(rows);
    qsizetype at = 0;
    for (std::size_t r = 0; r < rows; ++r) {
        starts.push_back(static_cast<std::uint32_t>(at));
        for (int c = 0; c < ColumnCount; ++c) {
            const qsizetype end = text.indexOf('\0', at);
            if (end < 0)
                return false;
            at = end + 1;
        }
    }
    // Leftover bytes mean that the row count and the text disagree. The members are assigned only
    // after this, so a refusal leaves the table as it was.
    if (at != text.size())
        return false;
    text_ = std::move(text);
    rowStarts_ = std::move(starts);
    return true;
}

// Each entry is an old row number below the row count: starts {0, 30, 55} with order {2, 0, 1}
// become {55, 0, 30}.
void ScoreTable::reorderRows(std::vector<std::uint32_t> order) {
    // The order's own storage becomes the row starts: no second copy of them.
    for (std::uint32_t &row : order)
        row = rowStarts_[row];
    rowStarts_.swap(order);
}

QByteArray ScoreTable::missingColumnError(std::initializer_list<ScoreColumn> needed) const {
    for (ScoreColumn column : needed)
        if (!present[column])
            return texts::missingColumn(kColumnNames[column]);
    return {};
}

} // namespace pelund
