#pragma once
// The teacher's decisions on flagged results, kept as lines of the journal itself:
//     #decision<TAB>sequence<TAB>accepted|voided<TAB>by<TAB>at (UTC, ISO 8601 with ms)
// A line beginning with '#' is a comment to every reader of the journal, older ones included,
// so a journal with decisions still loads everywhere; the last decision on a result holds.
#include "result_record.h"

#include <QByteArray>
#include <optional>
#include <utility>

namespace tavrin::server {

QByteArray formatDecisionLine(quint64 sequence, const ResultDecision &decision);
std::optional<std::pair<quint64, ResultDecision>> parseDecisionLine(const QByteArray &line);

// 已认可 or 已作废; empty for none.
QString decisionWord(Decision kind);
// 已认可（王老师，2026-12-16 09:42） or 已作废（…）; empty for none.
QString decisionText(const ResultDecision &decision);

} // namespace tavrin::server
