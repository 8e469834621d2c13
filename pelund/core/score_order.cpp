#include "score_order.h"

#include "decimal_number.h"

#include <algorithm>
#include <cmath>
#include <limits>

namespace pelund {
namespace {

constexpr double kInfinity = std::numeric_limits<double>::infinity();

// The row numbers in the new order. Each row's key is worked out once, a number for the three
// kinds of value in their order: an empty value below every number, a text above (texts then
// compare by their bytes). The sort moves only row numbers, and the keys are gone before the
// table reorders its rows.
std::vector<std::uint32_t> sortedRowNumbers(const ScoreTable &table, ScoreColumn column, bool descending) {
    const auto rows = static_cast<std::uint32_t>(table.rowCount());
    std::vector<double> keys(rows, -kInfinity);
    std::vector<std::uint32_t> sorted(rows);
    for (std::uint32_t row = 0; row < rows; ++row) {
        sorted[row] = row;
        const QByteArrayView value = table.field(row, column);
        if (value.isEmpty())
            continue;
        // Most keys are plain decimals, read exactly without the general parser (whose code alone
        // would add to pelund-host's memory); any other text is read as QByteArray reads it.
        if (const std::optional<double> plain = plainDecimalNumber(value)) {
            keys[row] = *plain;
            continue;
        }
        bool isNumber = false;
        const double number = value.toDouble(&isNumber);
        keys[row] = isNumber && std::isfinite(number) ? number : kInfinity;
    }

    auto less = [&](std::uint32_t a, std::uint32_t b) {
        if (keys[a] != keys[b] || keys[a] != kInfinity)
            return keys[a] < keys[b];
        return table.field(a, column) < table.field(b, column);
    };
    std::stable_sort(sorted.begin(), sorted.end(),
                     [&](std::uint32_t a, std::uint32_t b) { return descending ? less(b, a) : less(a, b); });
    return sorted;
}

} // namespace

ScoreColumn orderKey(ScoreOrder order) { return order == ScoreOrder::ByNumber ? Number : Score; }

void sortScoreRows(ScoreTable &table, ScoreOrder order) {
    table.reorderRows(sortedRowNumbers(table, orderKey(order), order == ScoreOrder::ByScore));
}

} // namespace pelund
