#include "score_rule.h"

#include "contest_text.h"

#include <algorithm>

namespace tavrin::server {
namespace {

// numerator / denominator rounded half up, in integers so that no binary fraction can tip a
// half the wrong way; both are non-negative and the denominator is positive.
qint64 roundedQuotient(qint64 numerator, qint64 denominator) {
    return (2 * numerator + denominator) / (2 * denominator);
}

// Per minute, in tenths: count × 60 ÷ seconds, rounded once.
double perMinute(int count, int seconds) { return roundedQuotient(qint64(count) * 600, seconds) / 10.0; }

// The seconds the net characters are divided by.
int scoringSeconds(const ResultRecord &r) {
    if (typedWholeText(r) || r.contestSeconds <= 0) // finished, or a contest without a length
        return r.secondsUsed;
    return std::max(r.contestSeconds, r.secondsUsed); // a client that ran over gains nothing either
}

} // namespace

bool typedWholeText(const ResultRecord &r) {
    // A journal line from before the typeable count was kept knows only the characters.
    const int typeable = r.typeableCharacters >= 0 ? r.typeableCharacters : r.textCharacters;
    return typeable > 0 && qint64(r.right) + r.wrong >= typeable;
}

int typeableCharacters(const QByteArray &text) {
    // A space byte is never part of a double-byte character (trail bytes start at 40 hex).
    return textCharacters(text) - static_cast<int>(text.count(' '));
}

void applyScoreRule(ResultRecord &record) {
    record.accuracy = 0;
    record.speed = 0;
    record.score = 0;
    if (record.unreadable)
        return;
    const int typed = record.right + record.wrong;
    if (typed > 0)
        record.accuracy = double(record.right) / typed;
    if (record.secondsUsed <= 0)
        return; // no time, no speed: a report sent before the contest started
    record.speed = perMinute(record.right, record.secondsUsed);
    // Net characters: every wrong character costs as much as a right one earns.
    record.score = perMinute(std::max(0, record.right - record.wrong), scoringSeconds(record));
}

QString accuracyPercent(int right, int wrong, int decimals) {
    qint64 scale = 1;
    for (int i = 0; i < decimals; ++i)
        scale *= 10;
    const qint64 typed = qint64(right) + wrong;
    const qint64 units = typed > 0 ? roundedQuotient(qint64(right) * 100 * scale, typed) : 0;
    QString text = QString::number(units / scale);
    if (decimals > 0)
        text += QLatin1Char('.') + QString::number(units % scale).rightJustified(decimals, QLatin1Char('0'));
    return text;
}

} // namespace tavrin::server
