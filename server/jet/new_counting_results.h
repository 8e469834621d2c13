#pragma once
// Which results newly count after the journal grew, found without going over every
// contestant number again: the new results are added to a table of the server's own retake
// rule (retakes.h), which looks only at their numbers.
#include "result_record.h"
#include "retakes.h"

#include <optional>
#include <vector>

namespace tavrin::jet {

class NewCountingResults {
public:
    // The results of `all` that count and were not there at the last call, in journal order,
    // when the results then known are all still there with the same decisions, under the
    // same rule, and each still counts or not as before. Otherwise none, and what was known
    // is lost: the caller starts again with restart. The first `vouched` results
    // are taken as unchanged without a look (the caller knows that only results were added).
    std::optional<std::vector<const server::ResultRecord *>>
    added(const std::vector<server::ResultRecord> &all, server::CountingResult rule, size_t vouched = 0);

    // Starts again from `all`; returns its counting results, in journal order.
    std::vector<const server::ResultRecord *> restart(const std::vector<server::ResultRecord> &all,
                                                      server::CountingResult rule);

private:
    struct Known {
        quint64 sequence;
        server::Decision decision;
    };

    std::vector<Known> known_;      // one per result of `all`
    server::RetakeTable retakes_;   // of `all`
};

} // namespace tavrin::jet
