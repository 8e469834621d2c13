#include "new_counting_results.h"

#include <algorithm>

namespace tavrin::jet {

using server::ResultRecord;

std::optional<std::vector<const ResultRecord *>>
NewCountingResults::added(const std::vector<ResultRecord> &all, server::CountingResult rule, size_t vouched) {
    if (rule_ != rule || all.size() < known_.size())
        return std::nullopt;
    // A decision on an earlier result (voided, accepted) may change what counts.
    for (size_t i = std::min(vouched, known_.size()); i < known_.size(); ++i)
        if (all[i].sequence != known_[i].sequence || all[i].decision.kind != known_[i].decision)
            return std::nullopt;
    const size_t firstNew = known_.size();
    std::vector<bool> newCounts(all.size() - firstNew, false);
    QHash<QByteArray, bool> numbersDone;
    for (size_t i = firstNew; i < all.size(); ++i) {
        if (all[i].unreadable || numbersDone.contains(all[i].number))
            continue;
        numbersDone.insert(all[i].number, true);
        // The number's results, old and new, in journal order: retakes of one number never
        // depend on another's.
        std::vector<size_t> indexes = readableByNumber_.value(all[i].number);
        for (size_t j = i; j < all.size(); ++j)
            if (!all[j].unreadable && all[j].number == all[i].number)
                indexes.push_back(j);
        std::vector<ResultRecord> results;
        for (size_t index : indexes)
            results.push_back(all[index]);
        const std::vector<server::Attempt> places = server::attempts(results, rule);
        for (size_t k = 0; k < indexes.size(); ++k) {
            const bool counts = places[k].counts;
            if (indexes[k] < firstNew && counts != known_[indexes[k]].counts)
                return std::nullopt;
            if (indexes[k] >= firstNew)
                newCounts[indexes[k] - firstNew] = counts;
        }
    }
    std::vector<const ResultRecord *> fresh;
    for (size_t i = firstNew; i < all.size(); ++i) {
        remember(all[i], newCounts[i - firstNew]);
        if (newCounts[i - firstNew])
            fresh.push_back(&all[i]);
    }
    return fresh;
}

void NewCountingResults::restart(const std::vector<ResultRecord> &all, server::CountingResult rule,
                                 const std::vector<const ResultRecord *> &counting) {
    rule_ = rule;
    known_.clear();
    readableByNumber_.clear();
    auto next = counting.begin();
    for (const ResultRecord &record : all) {
        const bool counts = next != counting.end() && *next == &record;
        if (counts)
            ++next;
        remember(record, counts);
    }
}

void NewCountingResults::remember(const ResultRecord &record, bool counts) {
    if (!record.unreadable)
        readableByNumber_[record.number].push_back(known_.size());
    known_.push_back({record.sequence, record.decision.kind, counts});
}

} // namespace tavrin::jet
