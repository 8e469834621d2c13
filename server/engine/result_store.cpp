/*
 * Takes results in, makes them durable through the journal and then hands them on. submit answers
 * repeats at once and queues the rest; a timer calls flush, which numbers the queue, appends it to
 * the journal as one batch, moves it into records_, tells the sinks and only then runs the
 * confirmations. The two lookup tables and the retake table refer to results by their index in
 * records_, so they are filled and cleared together with it. load rebuilds the same state from the
 * journal.
 */
#include "result_store.h"

#include "client_ini.h"

#include <algorithm>
#include <utility>

namespace tavrin::server {
namespace {

constexpr int kRetryAfterFailureMs = 1000;

} // namespace

// Class, text length and raw bytes are left out, so two different reports can share a key. For
// example, 300 right, 5 wrong and 600 seconds for number 12, Ann, give 12|Ann|300|5|600.
QByteArray ResultStore::countsKey(const ResultRecord &r) {
    return wire::LocalRecord{r.number, r.name, QByteArray::number(r.right), QByteArray::number(r.wrong),
                             QByteArray::number(r.secondsUsed)}
        .plain();
}

ResultStore::ResultStore(const QString &journalPath, QObject *parent) : QObject(parent), journal_(journalPath) {
    // A zero timer runs after every socket event already queued, so a burst of reports shares one flush.
    flushTimer_.setSingleShot(true);
    flushTimer_.setInterval(0);
    connect(&flushTimer_, &QTimer::timeout, this, [this] { flush(); });
}

bool ResultStore::load(QString *error) {
    const auto contents = journal_.load(error);
    if (!contents)
        return false;
    forgetAll();
    for (const ResultRecord &record : contents->records) {
        // Taken before the duplicate check, so that a skipped line still raises the last used
        // sequence and its number is not given out again.
        lastSequence_ = std::max(lastSequence_, record.sequence);
        if (keptByRaw_.contains(record.raw))
            continue; // written twice by a retry after a failed flush
        keep(record);
    }
    // Decisions refer to results by sequence, so every record has to be in place first. One whose
    // result is not found is passed over.
    for (const auto &[sequence, decision] : contents->decisions)
        if (ResultRecord *decided = findKept(sequence))
            setDecision(*decided, decision); // the last one holds
    damagedLines_ = contents->damagedLines;
    notifySinks();
    return true;
}

void ResultStore::forgetAll() {
    records_.clear();
    keptByRaw_.clear();
    keptByCounts_.clear();
    retakes_.clear();
}

bool ResultStore::startNewJournal(QString *error) {
    // Anything still queued belongs to the old contest, and must reach the old journal before it
    // is released. Otherwise the queue would later be written into the new one.
    flush();
    if (!pending_.empty()) {
        *error = QStringLiteral("还有 %1 份成绩未能写入成绩日志").arg(pending_.size());
        return false;
    }
    journal_.release();
    forgetAll();
    lastSequence_ = 0;
    damagedLines_ = 0;
    if (!journal_.claim(error))
        return false;
    notifySinks();
    return true;
}

void ResultStore::setCountingRule(CountingResult rule) {
    if (rule == retakes_.rule())
        return;
    retakes_.setRule(records_, rule);
    notifySinks();
}

Attempt ResultStore::attemptOf(const ResultRecord &record) const {
    // The index comes from the element's address inside records_, so a copy of a kept result must
    // not be passed here.
    return retakes_.attemptAt(static_cast<size_t>(&record - records_.data()));
}

const ResultRecord *ResultStore::find(quint64 sequence) const {
    // Sequences are dense from 1 unless a journal line was damaged, and only grow: a result is
    // at the index its sequence gives, or before it.
    for (size_t i = std::min<size_t>(sequence, records_.size()); i-- > 0;)
        if (records_[i].sequence == sequence)
            return &records_[i];
    return nullptr;
}

ResultRecord *ResultStore::findKept(quint64 sequence) {
    return const_cast<ResultRecord *>(std::as_const(*this).find(sequence));
}

std::vector<const ResultRecord *> ResultStore::waiting() const {
    std::vector<const ResultRecord *> out;
    // The pointers lead into pending_ and are good only until the next submit or flush changes it.
    for (const Pending &p : pending_)
        out.push_back(&p.record);
    return out;
}

bool ResultStore::decide(quint64 sequence, const ResultDecision &decision, QString *error) {
    ResultRecord *record = findKept(sequence);
    if (!record || record->unreadable) {
        *error = QStringLiteral("没有可裁定的 %1 号成绩").arg(sequence);
        return false;
    }
    // The journal comes first: if the write fails, the result in memory still agrees with what a
    // restart would read.
    if (!journal_.appendDecision(sequence, decision, error))
        return false;
    setDecision(*record, decision);
    notifySinks();
    emit resultDecided(*record);
    return true;
}

void ResultStore::keep(const ResultRecord &record) {
    keptByRaw_.insert(record.raw, records_.size());
    if (!record.unreadable) {
        const QByteArray key = countsKey(record);
        // The first result with these counts keeps the entry; later ones with the same counts are
        // still kept as results.
        if (!keptByCounts_.contains(key))
            keptByCounts_.insert(key, records_.size());
    }
    records_.push_back(record);
    // The table reads the result through its index, so it can be added only once it is in
    // records_.
    retakes_.add(records_, records_.size() - 1);
}

void ResultStore::setDecision(ResultRecord &kept, const ResultDecision &decision) {
    kept.decision = decision;
    // Which of its number's results counts may have changed.
    retakes_.recount(records_, static_cast<size_t>(&kept - records_.data()));
}

const ResultRecord *ResultStore::findSameCounts(const ResultRecord &record) const {
    const auto kept = keptByCounts_.constFind(countsKey(record));
    return kept == keptByCounts_.cend() ? nullptr : &records_[*kept];
}

void ResultStore::submit(ResultRecord record, Confirm confirm) {
    // For a report already kept, the confirmation runs inside this call, before submit returns.
    if (const auto kept = keptByRaw_.constFind(record.raw); kept != keptByRaw_.cend()) {
        confirm(records_[*kept], true);
        return;
    }
    // The report that an import stood in for, arriving after all: the same result.
    if (const ResultRecord *same = findSameCounts(record); same && same->isImported() && !record.unreadable) {
        confirm(*same, true);
        return;
    }
    if (const auto waiting = pendingByRaw_.constFind(record.raw); waiting != pendingByRaw_.cend()) {
        // The same bytes are already queued: this sender joins the entry and is confirmed together
        // with the first.
        pending_[*waiting].confirms.push_back(std::move(confirm));
        return;
    }
    pendingByRaw_.insert(record.raw, pending_.size());
    pending_.push_back({std::move(record), {std::move(confirm)}});
    // A running timer is left alone, so new reports do not cut short the wait after a failed
    // write. The explicit 0 is needed because that wait replaced the timer's interval.
    if (!flushTimer_.isActive())
        flushTimer_.start(0);
}

void ResultStore::flush(QString *failure) {
    if (pending_.empty())
        return;
    std::vector<ResultRecord> batch;
    batch.reserve(pending_.size());
    // Counted in a local variable, so a failed write uses up no numbers: if the last sequence is
    // 7, the queue starts at 8 again on the retry.
    quint64 sequence = lastSequence_;
    for (Pending &p : pending_) {
        p.record.sequence = ++sequence;
        batch.push_back(p.record);
    }
    QString error;
    if (!journal_.append(batch, &error)) {
        if (failure)
            *failure = error;
        emit journalFailed(error);
        flushTimer_.start(kRetryAfterFailureMs);
        return;
    }
    lastSequence_ = sequence;
    // With 5 results kept and 3 queued, this is 5, and the sinks find the new ones at indexes 5 to
    // 7.
    const size_t firstNew = records_.size();
    std::vector<Pending> done;
    // The queue is emptied before any sink or confirmation runs, so a submit made from one of them
    // starts a new batch and does not disturb these loops.
    done.swap(pending_);
    pendingByRaw_.clear();
    for (Pending &p : done)
        keep(p.record);
    // The score database first: a contestant told that the result arrived finds it there too,
    // even if the server dies the next moment.
    for (ResultSink *sink : sinks_)
        sink->resultsAdded(records_, firstNew);
    for (Pending &p : done) {
        // Only the first sender is told that its result is new; those who joined while it waited
        // are told it is a repeat.
        for (size_t i = 0; i < p.confirms.size(); ++i)
            p.confirms[i](p.record, i > 0);
        emit resultKept(p.record);
    }
}

void ResultStore::addSink(ResultSink *sink) { sinks_.push_back(sink); }

void ResultStore::notifySinks() {
    for (ResultSink *sink : sinks_)
        sink->resultsChanged(records_);
}

} // namespace tavrin::server
