#pragma once
// Every kept result, in journal order. New results are written to the journal in batches (all
// that arrived while the disk was busy go in one flush) and each sender learns of its result
// only once it is on the disk. A report seen before — the same bytes resent, or sent again
// after a reconnection — is confirmed again but kept once; so is a report whose result was
// imported from the contestant's local record before it arrived.
#include "result_journal.h"
#include "result_record.h"
#include "retakes.h"

#include <QHash>
#include <QObject>
#include <QTimer>
#include <functional>
#include <vector>

namespace tavrin::server {

class ResultStore : public QObject {
    Q_OBJECT
public:
    // `record` is the kept result (the earlier one for a repeat); `repeated` tells a repeat.
    using Confirm = std::function<void(const ResultRecord &record, bool repeated)>;

    explicit ResultStore(const QString &journalPath, QObject *parent = nullptr);

    // Reads the journal back; false with a reason when it cannot be read (nothing is kept then).
    bool load(QString *error);
    // Makes this store the journal's only writer (see ResultJournal::claim).
    bool claimJournal(QString *error) { return journal_.claim(error); }
    int damagedJournalLines() const { return damagedLines_; }

    // Takes a result (scores applied, sequence not yet set). `confirm` runs once it is durable.
    void submit(ResultRecord record, Confirm confirm);

    // Writes what is waiting now instead of at the next turn of the event loop (before shutting
    // down). When the journal refuses, `error` (if given) gets the reason journalFailed carries.
    void flush(QString *error = nullptr);

    // A readable kept result with the same number, name, right, wrong and seconds (all that a
    // contestant's local record holds); nullptr when there is none.
    const ResultRecord *findSameCounts(const ResultRecord &record) const;
    // Those five values as a local record writes them: number|name|right|wrong|seconds.
    static QByteArray countsKey(const ResultRecord &record);

    void addSink(ResultSink *sink);
    // Tells the sinks again (after a change of what they keep, such as the counting rule).
    void notifySinks();
    const std::vector<ResultRecord> &all() const { return records_; }
    // The kept result with this sequence; nullptr when there is none.
    const ResultRecord *find(quint64 sequence) const;
    const QString &journalPath() const { return journal_.path(); }
    // Results taken but not yet on the disk (their senders wait for the confirmation).
    int pendingCount() const { return static_cast<int>(pending_.size()); }

    // Results taken and still waiting for the disk, in the order they will be kept.
    std::vector<const ResultRecord *> waiting() const;

    // Keeps the teacher's decision on the kept result `sequence` in the journal, then applies it
    // and tells the sinks; false with a reason when there is no such result or the journal
    // cannot be written (the result stays as it was).
    bool decide(quint64 sequence, const ResultDecision &decision, QString *error);

    // Which of a number's results counts; the place of each kept result among its number's.
    void setCountingRule(CountingResult rule);
    CountingResult countingRule() const { return retakes_.rule(); }
    // `record` must be one of all().
    Attempt attemptOf(const ResultRecord &record) const;

    // Starts an empty journal at the same path, once the old file has been moved away (a new
    // contest); false with a reason when results still wait for the disk or the new file is
    // taken by another program.
    bool startNewJournal(QString *error);

signals:
    void resultKept(const ResultRecord &record);
    void resultDecided(const ResultRecord &record);
    void journalFailed(const QString &reason); // pending results stay pending and are retried

private:
    struct Pending {
        ResultRecord record;
        std::vector<Confirm> confirms;
    };
    void keep(const ResultRecord &record);
    void setDecision(ResultRecord &kept, const ResultDecision &decision);
    void forgetAll();
    ResultRecord *findKept(quint64 sequence);

    ResultJournal journal_;
    std::vector<ResultRecord> records_;
    QHash<QByteArray, size_t> keptByRaw_;    // report bytes -> index in records_
    QHash<QByteArray, size_t> keptByCounts_; // local-record form of a readable result -> its first index
    std::vector<Pending> pending_;
    QHash<QByteArray, size_t> pendingByRaw_; // report bytes -> index in pending_
    std::vector<ResultSink *> sinks_;
    QTimer flushTimer_;
    quint64 lastSequence_ = 0;
    int damagedLines_ = 0;
    RetakeTable retakes_; // of records_, kept in step with every change
};

} // namespace tavrin::server
