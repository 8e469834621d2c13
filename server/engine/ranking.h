#pragma once
// The contest's ranking: the results that count (retakes.h), best score first. Equal scores
// share a place and the next place is skipped (1, 2, 2, 4); among them the earlier result is
// listed first. The results board and the workbook show it.
#include "result_record.h"
#include "retakes.h"

#include <vector>

namespace tavrin::server {

struct RankedResult {
    int place = 0;
    const ResultRecord *record = nullptr; // points into the `all` given to rankResults
};

std::vector<RankedResult> rankResults(const std::vector<ResultRecord> &all, CountingResult rule);

} // namespace tavrin::server
