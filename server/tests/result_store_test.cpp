/*
 * Runs a ResultStore against journal files in temporary folders and checks what its callers and
 * sinks get to see. A submitted result waits until flush() has written it; only then does it join
 * all(), and the sinks are told before the confirmations go out. The longest test replays lists of
 * steps (results, decisions, rule changes, reloads) and after each step compares the attempts the
 * store keeps with a fresh computation over the same results. A store is loaded before its first
 * submit, and each test makes its own, so no state passes between tests.
 */
#include "result_store.h"

#include "score_rule.h"

#include <QFile>
#include <QTemporaryDir>
#include <gtest/gtest.h>

#include <memory>

using namespace tavrin::server;

namespace {

// The same bytes serve as raw report and as contestant number, so two calls with equal text make a
// repeated report and different texts make different contestants. A test that needs a retake has
// to set the number itself afterwards.
ResultRecord withRaw(const QByteArray &raw) {
    ResultRecord r;
    r.raw = raw;
    r.number = raw;
    r.received = QDateTime::currentDateTimeUtc();
    return r;
}

TEST(ResultStore, ABatchKeepsEachReportOnceAndTellsRepeats) {
    QTemporaryDir dir;
    ResultStore store(dir.filePath("j"));
    QString error;
    ASSERT_TRUE(store.load(&error));
    std::vector<std::pair<quint64, bool>> confirmed;
    const auto note = [&](const ResultRecord &r, bool repeated) { confirmed.push_back({r.sequence, repeated}); };
    store.submit(withRaw("a"), note);
    store.submit(withRaw("a"), note); // the same report again before it is on disk
    store.submit(withRaw("b"), note);
    EXPECT_TRUE(confirmed.empty()); // nothing is confirmed before the flush
    store.flush();
    // Confirmations keep the order of submission. The second "a" got no record of its own: it
    // waited with the first and was answered with that one's sequence 1 and the repeat flag, so
    // "b" became 2 and not 3.
    EXPECT_EQ(confirmed, (std::vector<std::pair<quint64, bool>>{{1, false}, {1, true}, {2, false}}));
    store.submit(withRaw("b"), note); // already kept: confirmed at once
    EXPECT_EQ(confirmed.back(), (std::pair<quint64, bool>{2, true}));
    ASSERT_EQ(store.all().size(), 2u);

    // The first store is still alive here, so the second can find both results only if flush() has
    // already put them in the file.
    ResultStore reread(dir.filePath("j"));
    ASSERT_TRUE(reread.load(&error));
    EXPECT_EQ(reread.all().size(), 2u);
}

// Notes, each time it is told, how many confirmations had gone out by then.
class OrderSink : public ResultSink {
public:
    // Takes a reference and not a copy, so each notice reads the counter as it stands at that
    // moment. The counter must outlive the sink.
    explicit OrderSink(const int &confirmations) : confirmations_(confirmations) {}
    void resultsChanged(const std::vector<ResultRecord> &all) override { seen.push_back({all.size(), confirmations_}); }
    void resultsAdded(const std::vector<ResultRecord> &all, size_t firstNew) override {
        // Passing the call on to resultsChanged() puts additions into seen as well. A notice that
        // makes seen grow but not addedFrom was therefore a full change.
        addedFrom.push_back(firstNew);
        resultsChanged(all);
    }
    std::vector<std::pair<size_t, int>> seen; // results it was given, confirmations sent before
    std::vector<size_t> addedFrom;            // the first new result, when told of additions only
private:
    const int &confirmations_;
};

TEST(ResultStore, SinksHaveTheResultsBeforeAnyConfirmationGoesOut) {
    QTemporaryDir dir;
    ResultStore store(dir.filePath("j"));
    int confirmations = 0;
    OrderSink sink(confirmations);
    store.addSink(&sink);
    QString error;
    ASSERT_TRUE(store.load(&error));
    const auto confirm = [&](const ResultRecord &, bool) { ++confirmations; };
    store.submit(withRaw("a"), confirm);
    store.submit(withRaw("b"), confirm);
    store.flush();
    store.submit(withRaw("c"), confirm);
    store.flush();
    EXPECT_EQ(confirmations, 3);
    // {0, 0} is the empty journal, before any submit. The first flush shows both results while the
    // count is still 0 and then confirms them; the second shows three results with those 2
    // confirmations behind it. There is one notice per flush, not per result, and the new results
    // began at index 0 and then at index 2.
    EXPECT_EQ(sink.seen, (std::vector<std::pair<size_t, int>>{{0, 0}, {2, 0}, {3, 2}}));
    EXPECT_EQ(sink.addedFrom, (std::vector<size_t>{0, 2}));
    // A decision changes a kept result: no longer an addition only.
    ResultDecision voided;
    voided.kind = Decision::Voided;
    ASSERT_TRUE(store.decide(store.all()[0].sequence, voided, &error)) << error.toStdString();
    EXPECT_EQ(sink.seen.size(), 4u);
    EXPECT_EQ(sink.addedFrom.size(), 2u);
}

// One change to a store's results in a retake story.
struct Step {
    enum Kind { Keep, Void, Accept, Rule, Reload, NewJournal } kind;
    QByteArray number;  // Keep: the contestant number; empty for an unreadable result
    int right = 0;      // Keep: the score grows with it
    // Kept results are numbered from 1, so a story names a result by counting its Keep steps,
    // unreadable ones included. A new journal starts again at 1.
    quint64 sequence = 0; // Void, Accept
    CountingResult rule = CountingResult::First; // Rule
};

// These helpers fill Step by position (kind, number, right, sequence, rule) and leave the rest to
// the defaults, so a field moved or inserted in Step must be followed here.
Step keepResult(const char *number, int right) { return {Step::Keep, number, right}; }
Step keepUnreadable() { return {Step::Keep, {}, 0}; }
Step voidResult(quint64 sequence) { return {Step::Void, {}, 0, sequence}; }
Step acceptResult(quint64 sequence) { return {Step::Accept, {}, 0, sequence}; }
Step useRule(CountingResult rule) { return {Step::Rule, {}, 0, 0, rule}; }
Step reload() { return {Step::Reload}; }
Step newJournal() { return {Step::NewJournal}; }

// Asks the store for the attempts it keeps, in the order of all(), so the result compares directly
// with an ascending list. A number whose results are all voided has no entry.
std::vector<quint64> countingSequences(const ResultStore &store) {
    std::vector<quint64> out;
    for (const ResultRecord &r : store.all())
        if (store.attemptOf(r).counts)
            out.push_back(r.sequence);
    return out;
}

// The store keeps its attempts up to date result by result and decision by decision; after
// every step they must be what the whole computation over the same results gives.
TEST(ResultStore, AttemptsKeptAlongTheWayAreThoseOfTheWholeJournal) {
    using R = CountingResult;
    struct Case {
        const char *story;
        std::vector<Step> steps;
        std::vector<quint64> countingAtEnd;
    };
    // In the second story number 7 scores 100, 300 and 200. Voiding 1 hands the count to 2,
    // voiding 2 hands it to 3, and voiding 3 leaves none; accepting 2 gives it the count, and
    // under First accepting 1 takes it back, which leaves {1}. In the last story the new journal
    // holds 9 as results 1 and 3 and 8 as result 2, so Last gives {2, 3}.
    const Case cases[] = {
        {"retakes under each rule, an unreadable result in between",
         {keepResult("7", 100), keepResult("8", 50), keepResult("7", 300), keepUnreadable(), keepResult("7", 200),
          useRule(R::Last), useRule(R::Best), useRule(R::First)},
         {1, 2}},
        {"voiding the counting result hands it on, accepting it takes it back",
         {keepResult("7", 100), keepResult("7", 300), keepResult("7", 200), voidResult(1), useRule(R::Best),
          voidResult(2), useRule(R::Last), voidResult(3), acceptResult(2), useRule(R::First), acceptResult(1)},
         {1}},
        {"a retake after its number's results were all voided counts",
         {useRule(R::Last), keepResult("5", 80), voidResult(1), keepResult("6", 90), keepResult("5", 60),
          keepResult("5", 70), voidResult(4), useRule(R::Best)},
         {2, 3}},
        {"Best keeps the earlier of equal scores, also after a decision",
         {useRule(R::Best), keepResult("1", 100), keepResult("1", 100), keepResult("2", 40), voidResult(1),
          keepResult("1", 100), acceptResult(1), keepResult("1", 90)},
         {1, 3}},
        {"decisions and the rule read back from the journal",
         {keepResult("3", 10), keepResult("4", 20), keepResult("3", 30), voidResult(1), useRule(R::Best), reload(),
          keepResult("3", 20), acceptResult(1), reload(), useRule(R::Last), keepUnreadable(), keepResult("4", 5)},
         {4, 6}},
        {"a new journal starts every number afresh",
         {keepResult("9", 50), keepResult("9", 60), voidResult(1), newJournal(), keepResult("9", 10),
          keepResult("8", 10), keepResult("9", 5), useRule(R::Last)},
         {2, 3}},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.story);
        QTemporaryDir dir;
        const QString path = dir.filePath("j");
        auto store = std::make_unique<ResultStore>(path);
        QString error;
        ASSERT_TRUE(store->load(&error)) << error.toStdString();
        int made = 0;
        for (size_t s = 0; s < c.steps.size(); ++s) {
            // Names the step in a failure message, by its index from 0. A failing ASSERT ends the
            // whole test, later stories included, while a failing EXPECT lets the story go on.
            SCOPED_TRACE(s);
            const Step &step = c.steps[s];
            switch (step.kind) {
            case Step::Keep: {
                // The running number makes each raw report unique, so a retake with the same
                // number and score is not taken for a repeat of the earlier one.
                ResultRecord r = withRaw("result " + QByteArray::number(++made));
                r.number = step.number;
                r.unreadable = step.number.isEmpty();
                r.right = step.right;
                r.secondsUsed = 60;
                // Comes after right and secondsUsed are set, because the score is worked out from
                // them.
                applyScoreRule(r);
                store->submit(r, [](const ResultRecord &, bool) {});
                // Flushed at once, so that the result is already in all() when the attempts are
                // compared below.
                store->flush();
                break;
            }
            case Step::Void:
            case Step::Accept: {
                ResultDecision decision;
                decision.kind = step.kind == Step::Void ? Decision::Voided : Decision::Accepted;
                decision.by = QStringLiteral("teacher");
                decision.at = QDateTime::currentDateTimeUtc();
                ASSERT_TRUE(store->decide(step.sequence, decision, &error)) << error.toStdString();
                break;
            }
            case Step::Rule:
                store->setCountingRule(step.rule);
                break;
            case Step::Reload: {
                const CountingResult rule = store->countingRule();
                // The old store goes before the new one is made; with the assignment alone both
                // would exist on the same path for a moment. The rule is read before that and set
                // again before load().
                store.reset();
                store = std::make_unique<ResultStore>(path);
                store->setCountingRule(rule);
                ASSERT_TRUE(store->load(&error)) << error.toStdString();
                break;
            }
            case Step::NewJournal:
                // The old file has to be out of the way before the new journal starts.
                // QFile::rename() does not overwrite, so a story can hold only one NewJournal
                // step.
                ASSERT_TRUE(QFile::rename(path, dir.filePath("archived")));
                ASSERT_TRUE(store->startNewJournal(&error)) << error.toStdString();
                break;
            }
            const std::vector<ResultRecord> &all = store->all();
            const std::vector<Attempt> whole = attempts(all, store->countingRule());
            for (size_t i = 0; i < all.size(); ++i) {
                const Attempt kept = store->attemptOf(all[i]);
                EXPECT_EQ(kept.ordinal, whole[i].ordinal) << "result " << all[i].sequence;
                EXPECT_EQ(kept.attempts, whole[i].attempts) << "result " << all[i].sequence;
                EXPECT_EQ(kept.counts, whole[i].counts) << "result " << all[i].sequence;
            }
        }
        EXPECT_EQ(countingSequences(*store), c.countingAtEnd);
    }
}

TEST(ResultStore, AJournalThatCannotBeWrittenConfirmsNothingAndKeepsTheResultWaiting) {
    ResultStore store("/nonexistent-folder/j");
    QString error;
    ASSERT_TRUE(store.load(&error)); // a missing journal is an empty one
    QString failure;
    QObject::connect(&store, &ResultStore::journalFailed, [&](const QString &reason) { failure = reason; });
    bool confirmed = false;
    store.submit(withRaw("a"), [&](const ResultRecord &, bool) { confirmed = true; });
    // The missing folder shows only here, at the first write: load() and submit() raised no
    // failure.
    store.flush();
    EXPECT_FALSE(confirmed);
    EXPECT_FALSE(failure.isEmpty());
    // A result that did not reach the disk is not listed among the kept ones.
    EXPECT_TRUE(store.all().empty());
}

} // namespace
