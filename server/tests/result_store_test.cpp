#include "result_store.h"

#include <QTemporaryDir>
#include <gtest/gtest.h>

using namespace tavrin::server;

namespace {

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
    EXPECT_EQ(confirmed, (std::vector<std::pair<quint64, bool>>{{1, false}, {1, true}, {2, false}}));
    store.submit(withRaw("b"), note); // already kept: confirmed at once
    EXPECT_EQ(confirmed.back(), (std::pair<quint64, bool>{2, true}));
    ASSERT_EQ(store.all().size(), 2u);

    ResultStore reread(dir.filePath("j"));
    ASSERT_TRUE(reread.load(&error));
    EXPECT_EQ(reread.all().size(), 2u);
}

// Notes, each time it is told, how many confirmations had gone out by then.
class OrderSink : public ResultSink {
public:
    explicit OrderSink(const int &confirmations) : confirmations_(confirmations) {}
    void resultsChanged(const std::vector<ResultRecord> &all) override { seen.push_back({all.size(), confirmations_}); }
    void resultsAdded(const std::vector<ResultRecord> &all, size_t firstNew) override {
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
    EXPECT_EQ(sink.seen, (std::vector<std::pair<size_t, int>>{{0, 0}, {2, 0}, {3, 2}}));
    EXPECT_EQ(sink.addedFrom, (std::vector<size_t>{0, 2}));
    // A decision changes a kept result: no longer an addition only.
    ResultDecision voided;
    voided.kind = Decision::Voided;
    ASSERT_TRUE(store.decide(store.all()[0].sequence, voided, &error)) << error.toStdString();
    EXPECT_EQ(sink.seen.size(), 4u);
    EXPECT_EQ(sink.addedFrom.size(), 2u);
}

TEST(ResultStore, AJournalThatCannotBeWrittenConfirmsNothingAndKeepsTheResultWaiting) {
    ResultStore store("/nonexistent-folder/j");
    QString error;
    ASSERT_TRUE(store.load(&error)); // a missing journal is an empty one
    QString failure;
    QObject::connect(&store, &ResultStore::journalFailed, [&](const QString &reason) { failure = reason; });
    bool confirmed = false;
    store.submit(withRaw("a"), [&](const ResultRecord &, bool) { confirmed = true; });
    store.flush();
    EXPECT_FALSE(confirmed);
    EXPECT_FALSE(failure.isEmpty());
    EXPECT_TRUE(store.all().empty());
}

} // namespace
