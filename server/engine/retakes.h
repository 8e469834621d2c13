#pragma once
// Retakes: a contestant number with more than one readable result in one contest (one journal).
// Every result stays kept; which one counts for the ranking and the score database is the
// teacher's choice. Nothing is stored for it: a result is a retake because an earlier readable
// result of the same number is in the same journal, so older journals read the same way.
#include "result_record.h"

#include <QHash>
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

// The attempts of a journal kept up to date as it changes, so that no change costs a pass over
// every result: per contestant number its readable results and the one that counts. The table
// holds indexes into the caller's results, which every call passes in.
class RetakeTable {
public:
    explicit RetakeTable(CountingResult rule = CountingResult::First) : rule_(rule) {}
    // The table of `all` as a whole.
    RetakeTable(const std::vector<ResultRecord> &all, CountingResult rule);

    CountingResult rule() const { return rule_; }
    // Adds all[index], the newest result (all before it are added). Returns the result that
    // counted for its number until now and no longer does, if any.
    std::optional<size_t> add(const std::vector<ResultRecord> &all, size_t index);
    // The decision on all[index] changed: its number's counting result is chosen again.
    void recount(const std::vector<ResultRecord> &all, size_t index);
    // Every number's counting result is chosen again under `rule`.
    void setRule(const std::vector<ResultRecord> &all, CountingResult rule);
    void clear();

    // The place of all[index]; no attempt for an index not added.
    Attempt attemptAt(size_t index) const;
    // The results of all[from...] that count, in journal order.
    std::vector<const ResultRecord *> counting(const std::vector<ResultRecord> &all, size_t from = 0) const;

private:
    struct Number {
        std::vector<size_t> results; // its readable results, in journal order
        std::optional<size_t> counting;
    };
    struct Place {
        size_t number = 0; // in numbers_
        int ordinal = 0;   // 0: unreadable, in no number
    };
    // Takes all[index], the latest of the number's results looked at so far, into account.
    void consider(Number &number, const std::vector<ResultRecord> &all, size_t index) const;
    void choose(Number &number, const std::vector<ResultRecord> &all) const;

    CountingResult rule_;
    std::vector<Number> numbers_;
    QHash<QByteArray, size_t> numberIndex_; // contestant number -> its place in numbers_
    std::vector<Place> places_;             // one per result added
};

// What the roster, the CSV and the log say about a number with several results: empty for a
// number's only result, else "第2次交卷（共3次），计入" or "第1次交卷（共3次），不计入".
QString attemptText(const Attempt &attempt);

} // namespace tavrin::server
