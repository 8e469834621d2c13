#pragma once
// Accuracy, speed and score of one result (the rule is explained in docs/server.md). Every
// figure is rounded once, from the counts, so that every place that shows it agrees.
#include "result_record.h"

#include <QString>

namespace tavrin::server {

// Fills accuracy, speed and score from secondsUsed, right and wrong; unreadable results score 0.
void applyScoreRule(ResultRecord &record);

// right / (right + wrong) as a percentage with exactly `decimals` decimals, rounded half up
// from the counts themselves: 158 right and 58 wrong give "73.15" (2) and "73.1" (1); nothing
// typed gives 0.
QString accuracyPercent(int right, int wrong, int decimals);

} // namespace tavrin::server
