#pragma once
// Which results newly count after the journal grew, found without going over every
// contestant number again: only the numbers of the new results are looked at, through
// the server's own retake rule (retakes.h).
#include "result_record.h"
#include "retakes.h"

#include <QHash>

#include <optional>
#include <vector>

namespace tavrin::jet {

class NewCountingResults {
public:
    // The results of `all` that count and were not there at the last call, in journal order,
    // when the results then known are all still there with the same decisions, under the
    // same rule, and each still counts or not as before. Otherwise none: the caller
    // works out the counting results from scratch and calls restart. The first `vouched` results
    // are taken as unchanged without a look (the caller knows that only results were added).
    std::optional<std::vector<const server::ResultRecord *>>
    added(const std::vector<server::ResultRecord> &all, server::CountingResult rule, size_t vouched = 0);

    // Starts again from `all`, whose counting results are `counting`.
    void restart(const std::vector<server::ResultRecord> &all, server::CountingResult rule,
                 const std::vector<const server::ResultRecord *> &counting);

private:
    struct Known {
        quint64 sequence;
        server::Decision decision;
        bool counts;
    };
    void remember(const server::ResultRecord &record, bool counts);

    std::optional<server::CountingResult> rule_;
    std::vector<Known> known_;                             // one per result of `all`
    QHash<QByteArray, std::vector<size_t>> readableByNumber_;   // indexes into `all`
};

} // namespace tavrin::jet
