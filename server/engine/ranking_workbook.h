#pragma once
// The ranking as an Excel workbook for the teacher: one sheet, the results that count best first
// (ranking.h), figures as numbers a spreadsheet can sort and sum, contestants' texts as text.
#include "result_record.h"
#include "retakes.h"

#include <QString>
#include <vector>

namespace tavrin::server {

// Writes the workbook to a temporary file beside `path` and renames it into place, so an old
// file stays whole when writing fails; false with a reason.
bool exportRankingWorkbook(const std::vector<ResultRecord> &all, CountingResult rule, const QString &path,
                           QString *error);

} // namespace tavrin::server
