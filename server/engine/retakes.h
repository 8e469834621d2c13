#pragma once
// Retakes: a contestant number with more than one readable result in one contest (one journal).
// Every result stays kept; which one counts for the ranking and the score database is the
// teacher's choice. Nothing is stored for it: a result is a retake because an earlier readable
// result of the same number is in the same journal, so older journals read the same way.
#include "result_record.h"

#include <QString>
#include <optional>
#include <vector>

namespace tavrin::server {

enum class CountingResult { First, Last, Best };

QString countingResultName(CountingResult rule);        // 第一次成绩, 最后一次成绩, 最好成绩
QString countingResultKey(CountingResult rule);         // first, last, best: for settings files
std::optional<CountingResult> countingResultFromKey(const QString &key); // any case

// The results that count, one per contestant number, in journal order (a subset of `all`, in
// its order); the others are retakes that do not count. Unreadable results never count: they
// have no score and their number may be garbage. Nor do results the teacher voided
// (result_checks.h: mayCount); they are attempts all the same.
// Best is the highest score (ties: the earlier).
std::vector<const ResultRecord *> countingResults(const std::vector<ResultRecord> &all, CountingResult rule);

// Where one result stands among its number's readable results.
struct Attempt {
    int ordinal = 0;    // 1 for the number's first result, 2 for its first retake…; 0 when unreadable
    int attempts = 0;   // how many readable results the number has
    bool counts = false;

    bool isRetake() const { return ordinal > 1; }
    bool hasRetakes() const { return attempts > 1; }
};

// One entry per result of `all`, in the same order.
std::vector<Attempt> attempts(const std::vector<ResultRecord> &all, CountingResult rule);

// What the roster, the CSV and the log say about a number with several results: empty for a
// number's only result, else "第2次交卷（共3次），计入" or "第1次交卷（共3次），不计入".
QString attemptText(const Attempt &attempt);

} // namespace tavrin::server
