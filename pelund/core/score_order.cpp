#include "score_order.h"

#include <algorithm>
#include <cmath>

namespace pelund {
namespace {

struct SortKey {
    int kind = 0; // 0 empty, 1 number, 2 other text
    double number = 0;
    const QByteArray *text = nullptr;

    bool operator<(const SortKey &other) const {
        if (kind != other.kind)
            return kind < other.kind;
        if (kind == 1)
            return number < other.number;
        return *text < *other.text;
    }
};

SortKey sortKey(const QByteArray &value) {
    SortKey key;
    key.text = &value;
    if (value.isEmpty())
        return key;
    bool isNumber = false;
    const double number = value.toDouble(&isNumber);
    key.kind = isNumber && std::isfinite(number) ? 1 : 2;
    key.number = number;
    return key;
}

} // namespace

ScoreColumn orderKey(ScoreOrder order) { return order == ScoreOrder::ByNumber ? Number : Score; }

void sortScoreRows(std::vector<ScoreRow> &rows, ScoreOrder order) {
    const ScoreColumn column = orderKey(order);
    // Keys are parsed once, then the row indices are sorted and the rows moved into place.
    std::vector<std::pair<SortKey, std::size_t>> keyed;
    keyed.reserve(rows.size());
    for (std::size_t i = 0; i < rows.size(); ++i)
        keyed.emplace_back(sortKey(rows[i][column]), i);
    const bool descending = order == ScoreOrder::ByScore;
    std::stable_sort(keyed.begin(), keyed.end(), [descending](const auto &a, const auto &b) {
        return descending ? b.first < a.first : a.first < b.first;
    });
    std::vector<ScoreRow> sorted;
    sorted.reserve(rows.size());
    for (const auto &entry : keyed)
        sorted.push_back(std::move(rows[entry.second]));
    rows = std::move(sorted);
}

} // namespace pelund
