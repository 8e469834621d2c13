#pragma once
// The results as a CSV file (GBK, one row per kept result, a title row first). The last column
// marks a number's results when it has more than one (retakes.h): which attempt, and whether it
// counts under `counting`.
#include "result_record.h"
#include "retakes.h"

#include <QString>
#include <vector>

namespace tavrin::server {

QByteArray resultsCsv(const std::vector<ResultRecord> &results, CountingResult counting = CountingResult::First);

// Writes to a temporary file and renames it into place; false with a reason on failure.
bool exportResultsCsv(const std::vector<ResultRecord> &results, const QString &path, QString *error,
                      CountingResult counting = CountingResult::First);

} // namespace tavrin::server
