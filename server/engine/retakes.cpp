/*
 * Decides which of a contestant number's results counts and keeps that answer current as results
 * arrive. add files a result under its number, and consider, the one place where the rule is
 * applied, lets it replace the counting one or not. A changed decision or rule makes choose run
 * consider again over the number's results in journal order. The free functions build a temporary
 * table for a single answer. Indexes refer to the caller's vector, so that vector must be the same
 * one, only grown, between calls.
 */
#include "retakes.h"

#include "result_checks.h"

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
    // Compares against the keys written by countingResultKey, so both directions share one
    // spelling. A new rule has to be added to this list to be read back.
    for (CountingResult rule : {CountingResult::First, CountingResult::Last, CountingResult::Best})
        if (key.compare(countingResultKey(rule), Qt::CaseInsensitive) == 0)
            return rule;
    return std::nullopt;
}

std::vector<Attempt> attempts(const std::vector<ResultRecord> &all, CountingResult rule) {
    const RetakeTable table(all, rule);
    std::vector<Attempt> out;
    out.reserve(all.size());
    for (size_t i = 0; i < all.size(); ++i)
        out.push_back(table.attemptAt(i));
    return out;
}

RetakeTable::RetakeTable(const std::vector<ResultRecord> &all, CountingResult rule) : rule_(rule) {
    places_.reserve(all.size());
    for (size_t i = 0; i < all.size(); ++i)
        add(all, i);
}

std::optional<size_t> RetakeTable::add(const std::vector<ResultRecord> &all, size_t index) {
    Q_ASSERT(index == places_.size());
    const ResultRecord &r = all[index];
    if (r.unreadable) {
        // Unreadable results get an empty place, which keeps places_ aligned with the caller's
        // indexes.
        places_.push_back({});
        return std::nullopt;
    }
    auto found = numberIndex_.find(r.number);
    if (found == numberIndex_.end()) {
        found = numberIndex_.insert(r.number, numbers_.size());
        numbers_.emplace_back();
    }
    Number &number = numbers_[*found];
    number.results.push_back(index);
    places_.push_back({*found, static_cast<int>(number.results.size())});
    const std::optional<size_t> before = number.counting;
    consider(number, all, index);
    // Under Last, a second result at index 2 displaces the one at index 0, and 0 is returned. A
    // number's first result displaces nothing.
    return before != number.counting ? before : std::nullopt;
}

void RetakeTable::consider(Number &number, const std::vector<ResultRecord> &all, size_t index) const {
    const ResultRecord &r = all[index];
    if (!mayCount(r))
        return; // voided: an attempt all the same
    // Best: only a higher score replaces, so of equal scores the earlier counts.
    const bool replaces = !number.counting || rule_ == CountingResult::Last ||
                          (rule_ == CountingResult::Best && r.score > all[*number.counting].score);
    if (replaces)
        number.counting = index;
}

void RetakeTable::choose(Number &number, const std::vector<ResultRecord> &all) const {
    number.counting.reset();
    for (const size_t index : number.results)
        consider(number, all, index);
}

void RetakeTable::recount(const std::vector<ResultRecord> &all, size_t index) {
    // An unreadable result's place names number 0 by default, so without the ordinal check an
    // unrelated contestant's results would be chosen again.
    if (index < places_.size() && places_[index].ordinal > 0)
        choose(numbers_[places_[index].number], all);
}

void RetakeTable::setRule(const std::vector<ResultRecord> &all, CountingResult rule) {
    // Set before the loop, because consider reads the rule from here.
    rule_ = rule;
    for (Number &number : numbers_)
        choose(number, all);
}

void RetakeTable::clear() {
    // The rule is kept, so the teacher's choice carries over to the results added next.
    numbers_.clear();
    numberIndex_.clear();
    places_.clear();
}

Attempt RetakeTable::attemptAt(size_t index) const {
    if (index >= places_.size() || places_[index].ordinal == 0)
        return {};
    const Place &place = places_[index];
    const Number &number = numbers_[place.number];
    // If all of a number's results are voided, nothing counts and the comparison is false for each
    // of them.
    return {place.ordinal, static_cast<int>(number.results.size()), number.counting == index};
}

std::vector<const ResultRecord *> RetakeTable::counting(const std::vector<ResultRecord> &all, size_t from) const {
    std::vector<const ResultRecord *> out;
    for (size_t i = from; i < places_.size(); ++i)
        if (attemptAt(i).counts)
            out.push_back(&all[i]);
    return out;
}

std::vector<const ResultRecord *> countingResults(const std::vector<ResultRecord> &all, CountingResult rule) {
    // The pointers lead into the caller's results, not into the temporary table, so they outlive
    // it.
    return RetakeTable(all, rule).counting(all);
}

QString attemptText(const Attempt &attempt) {
    // Unreadable results have zero attempts, so they get no text either.
    if (!attempt.hasRetakes())
        return {};
    return QStringLiteral("第%1次交卷（共%2次），%3")
        .arg(attempt.ordinal)
        .arg(attempt.attempts)
        .arg(attempt.counts ? QStringLiteral("计入") : QStringLiteral("不计入"));
}

} // namespace tavrin::server
