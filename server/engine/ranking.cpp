/*
 * Sorts the counting results by score and numbers them, working on pointers, so `all` must outlive
 * the returned list.
 */
#include "ranking.h"

#include <algorithm>

namespace tavrin::server {

std::vector<RankedResult> rankResults(const std::vector<ResultRecord> &all, CountingResult rule) {
    std::vector<const ResultRecord *> counting = countingResults(all, rule);
    // Stable: equal scores stay in journal order, the earlier result first.
    std::stable_sort(counting.begin(), counting.end(),
                     [](const ResultRecord *a, const ResultRecord *b) { return a->score > b->score; });
    std::vector<RankedResult> ranked;
    ranked.reserve(counting.size());
    for (size_t i = 0; i < counting.size(); ++i) {
        // A tie copies the place before it, so longer ties chain; otherwise the place is the index
        // plus one, which leaves the gap after a tie.
        const bool tied = i > 0 && counting[i]->score == counting[i - 1]->score;
        ranked.push_back({tied ? ranked.back().place : static_cast<int>(i) + 1, counting[i]});
    }
    return ranked;
}

} // namespace tavrin::server
