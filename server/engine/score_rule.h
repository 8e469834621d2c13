#pragma once
// Accuracy, speed and score of one result (the rule is explained in docs/server.md). Every
// figure is rounded once, from the counts, so that every place that shows it agrees.
#include "result_record.h"

#include <QByteArray>
#include <QString>

namespace tavrin::server {

// Fills accuracy, speed and score from the record's counts, seconds used, contest length and
// the text's size; unreadable results score 0. The score is the net characters per minute over
// the contest length (or the seconds used, if longer), unless the whole text was typed: then
// over the seconds used. Stopping early therefore never raises a score.
void applyScoreRule(ResultRecord &record);

// Whether the contestant judged as many characters as the text has that can be judged.
bool typedWholeText(const ResultRecord &record);

// The characters of a contest text that the client judges right or wrong: every character but
// a plain space (a space in the text is never judged).
int typeableCharacters(const QByteArray &text);

// right / (right + wrong) as a percentage with exactly `decimals` decimals, rounded half up
// from the counts themselves: 158 right and 58 wrong give "73.15" (2) and "73.1" (1); nothing
// typed gives 0.
QString accuracyPercent(int right, int wrong, int decimals);

} // namespace tavrin::server
