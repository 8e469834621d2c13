#pragma once
// The results as a CSV file (GBK, one row per kept result, a title row first).
#include "result_record.h"

#include <QString>
#include <vector>

namespace tavrin::server {

QByteArray resultsCsv(const std::vector<ResultRecord> &results);

// Writes to a temporary file and renames it into place; false with a reason on failure.
bool exportResultsCsv(const std::vector<ResultRecord> &results, const QString &path, QString *error);

} // namespace tavrin::server
