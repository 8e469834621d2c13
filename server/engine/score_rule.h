#pragma once
// Accuracy, speed and score of one result (the rule is explained in docs/server.md).
#include "result_record.h"

namespace tavrin::server {

// Fills accuracy, speed and score from secondsUsed, right and wrong; unreadable results score 0.
void applyScoreRule(ResultRecord &record);

} // namespace tavrin::server
