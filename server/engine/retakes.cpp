#include "retakes.h"

#include "result_checks.h"

#include <QHash>

namespace tavrin::server {

QString countingResultName(CountingResult rule) {
    switch (rule) {
    case CountingResult::First: return QStringLiteral("第一次成绩");
    case CountingResult::Last: return QStringLiteral("最后一次成绩");
    case CountingResult::Best: return QStringLiteral("最好成绩");
    }
    return {};
}

QString countingResultKey(CountingResult rule) {
    switch (rule) {
    case CountingResult::First: return QStringLiteral("first");
    case CountingResult::Last: return QStringLiteral("last");
    case CountingResult::Best: return QStringLiteral("best");
    }
    return {};
}

std::optional<CountingResult> countingResultFromKey(const QString &key) {
    for (CountingResult rule : {CountingResult::First, CountingResult::Last, CountingResult::Best})
        if (key.compare(countingResultKey(rule), Qt::CaseInsensitive) == 0)
            return rule;
    return std::nullopt;
}

std::vector<Attempt> attempts(const std::vector<ResultRecord> &all, CountingResult rule) {
    std::vector<Attempt> out(all.size());
    QHash<QByteArray, size_t> counting; // number -> index of the result that counts so far
    QHash<QByteArray, int> seen;
    for (size_t i = 0; i < all.size(); ++i) {
        const ResultRecord &r = all[i];
        if (r.unreadable)
            continue;
        out[i].ordinal = ++seen[r.number];
        if (!mayCount(r))
            continue; // voided: an attempt all the same
        const auto current = counting.constFind(r.number);
        if (current == counting.cend()) {
            counting.insert(r.number, i);
            continue;
        }
        const bool replaces = rule == CountingResult::Last || (rule == CountingResult::Best && r.score > all[*current].score);
        if (replaces)
            counting[r.number] = i;
    }
    for (size_t i = 0; i < all.size(); ++i)
        if (!all[i].unreadable)
            out[i].attempts = seen.value(all[i].number);
    for (const size_t i : std::as_const(counting))
        out[i].counts = true;
    return out;
}

std::vector<const ResultRecord *> countingResults(const std::vector<ResultRecord> &all, CountingResult rule) {
    const std::vector<Attempt> places = attempts(all, rule);
    std::vector<const ResultRecord *> out;
    for (size_t i = 0; i < all.size(); ++i)
        if (places[i].counts)
            out.push_back(&all[i]);
    return out;
}

QString attemptText(const Attempt &attempt) {
    if (!attempt.hasRetakes())
        return {};
    return QStringLiteral("第%1次交卷（共%2次），%3")
        .arg(attempt.ordinal)
        .arg(attempt.attempts)
        .arg(attempt.counts ? QStringLiteral("计入") : QStringLiteral("不计入"));
}

} // namespace tavrin::server
