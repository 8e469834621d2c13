#include "new_counting_results.h"

#include <algorithm>

namespace tavrin::jet {

using server::ResultRecord;

std::optional<std::vector<const ResultRecord *>>
NewCountingResults::added(const std::vector<ResultRecord> &all, server::CountingResult rule, size_t vouched) {
    if (retakes_.rule() != rule || all.size() < known_.size())
        return std::nullopt;
    // A decision on an earlier result (voided, accepted) may change what counts.
    for (size_t i = std::min(vouched, known_.size()); i < known_.size(); ++i)
        if (all[i].sequence != known_[i].sequence || all[i].decision.kind != known_[i].decision)
            return std::nullopt;
    const size_t firstNew = known_.size();
    for (size_t i = firstNew; i < all.size(); ++i) {
        // A retake that takes the place of an earlier result: not an addition only.
        if (const auto displaced = retakes_.add(all, i); displaced && *displaced < firstNew)
            return std::nullopt;
        known_.push_back({all[i].sequence, all[i].decision.kind});
    }
    return retakes_.counting(all, firstNew);
}

std::vector<const ResultRecord *> NewCountingResults::restart(const std::vector<ResultRecord> &all,
                                                              server::CountingResult rule) {
    retakes_ = server::RetakeTable(all, rule);
    known_.clear();
    for (const ResultRecord &record : all)
        known_.push_back({record.sequence, record.decision.kind});
    return retakes_.counting(all);
}

} // namespace tavrin::jet
