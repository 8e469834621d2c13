#include "score_rule.h"

#include <algorithm>
#include <cmath>

namespace tavrin::server {
namespace {

double roundTo(double value, int decimals) {
    const double scale = std::pow(10.0, decimals);
    return std::round(value * scale) / scale;
}

} // namespace

void applyScoreRule(ResultRecord &record) {
    record.accuracy = 0;
    record.speed = 0;
    record.score = 0;
    if (record.unreadable)
        return;
    const int typed = record.right + record.wrong;
    if (typed > 0)
        record.accuracy = roundTo(double(record.right) / typed, 4);
    if (record.secondsUsed <= 0)
        return; // no time, no speed: a report sent before the contest started
    record.speed = roundTo(record.right * 60.0 / record.secondsUsed, 1);
    // Net speed: every wrong character costs as much as a right one earns.
    record.score = roundTo(std::max(0, record.right - record.wrong) * 60.0 / record.secondsUsed, 1);
}

} // namespace tavrin::server
