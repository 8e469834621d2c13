/*
 * Checks which results count when a contestant number hands in more than once, on small journals
 * built in memory with no store behind them. Short literals become scored records numbered from 1,
 * and the expected lists name results by those numbers. countingResults() and attempts() are asked
 * about the same records and have to agree.
 */
#include "retakes.h"
#include "score_rule.h"

#include <gtest/gtest.h>

using namespace tavrin::server;

namespace {

struct Given {
    const char *number;
    int right;
    int wrong;
    bool unreadable = false;
};

std::vector<ResultRecord> journal(std::initializer_list<Given> results) {
    std::vector<ResultRecord> all;
    for (const Given &g : results) {
        ResultRecord r;
        r.sequence = all.size() + 1;
        r.number = g.number;
        r.right = g.right;
        r.wrong = g.wrong;
        // Over 60 seconds the score is right minus wrong, so {"7", 250, 50} scores 200.
        r.secondsUsed = 60;
        r.unreadable = g.unreadable;
        applyScoreRule(r);
        all.push_back(r);
    }
    return all;
}

std::vector<quint64> sequences(const std::vector<const ResultRecord *> &records) {
    std::vector<quint64> out;
    for (const ResultRecord *r : records)
        out.push_back(r->sequence);
    return out;
}

TEST(Retakes, EachRuleCountsOneResultPerNumberInJournalOrder) {
    // 7 takes three times (scores 100, 300, 200); 8 once; 9's second report is unreadable.
    const auto all = journal({{"7", 100, 0}, {"8", 50, 0}, {"7", 300, 0}, {"9", 80, 0}, {"9", 0, 0, true},
                              {"7", 250, 50}});
    struct Case {
        CountingResult rule;
        std::vector<quint64> counting;
    };
    // For number 7 the rules pick 1, 6 and 3 (score 300). Number 9 keeps result 4 even under Last,
    // because its later one is unreadable. The lists follow the journal and not the numbers, so 7
    // stands last under Last.
    const Case cases[] = {
        {CountingResult::First, {1, 2, 4}},
        {CountingResult::Last, {2, 4, 6}},
        {CountingResult::Best, {2, 3, 4}},
    };
    for (const Case &c : cases) {
        EXPECT_EQ(sequences(countingResults(all, c.rule)), c.counting) << countingResultKey(c.rule).toStdString();
        const std::vector<Attempt> places = attempts(all, c.rule);
        ASSERT_EQ(places.size(), all.size());
        for (size_t i = 0; i < all.size(); ++i)
            EXPECT_EQ(places[i].counts, std::count(c.counting.begin(), c.counting.end(), all[i].sequence) == 1) << i;
    }
    const std::vector<Attempt> places = attempts(all, CountingResult::First);
    // Ordinal and attempts for each result in turn. The unreadable one has 0 of 0 and does not
    // raise the count of 9, whose readable result stays 1 of 1.
    const std::pair<int, int> expected[] = {{1, 3}, {1, 1}, {2, 3}, {1, 1}, {0, 0}, {3, 3}};
    for (size_t i = 0; i < all.size(); ++i) {
        EXPECT_EQ(places[i].ordinal, expected[i].first) << i;
        EXPECT_EQ(places[i].attempts, expected[i].second) << i;
    }
    EXPECT_FALSE(places[0].isRetake());
    EXPECT_TRUE(places[2].isRetake());
    EXPECT_FALSE(places[1].hasRetakes());
}

TEST(Retakes, BestKeepsTheEarlierOfEqualScoresAndNothingCountsInAnEmptyJournal) {
    // 120 - 20 and 100 - 0 both score 100, and the earlier one counts although it has more errors.
    const auto all = journal({{"1", 120, 20}, {"1", 100, 0}, {"1", 90, 0}});
    EXPECT_EQ(sequences(countingResults(all, CountingResult::Best)), std::vector<quint64>{1});
    EXPECT_TRUE(countingResults({}, CountingResult::Best).empty());
    const auto unreadableOnly = journal({{"", 0, 0, true}});
    EXPECT_TRUE(countingResults(unreadableOnly, CountingResult::First).empty());
}

TEST(Retakes, TextsAndSettingKeys) {
    const auto all = journal({{"1", 10, 0}, {"2", 10, 0}, {"1", 20, 0}});
    const std::vector<Attempt> places = attempts(all, CountingResult::Last);
    EXPECT_EQ(attemptText(places[0]), QStringLiteral("第1次交卷（共2次），不计入"));
    // A number with a single result gets no text, as there is nothing to tell apart.
    EXPECT_EQ(attemptText(places[1]), QString());
    EXPECT_EQ(attemptText(places[2]), QStringLiteral("第2次交卷（共2次），计入"));
    // The upper-cased key has to lead back to the same rule, so reading a key ignores case.
    for (CountingResult rule : {CountingResult::First, CountingResult::Last, CountingResult::Best})
        EXPECT_EQ(countingResultFromKey(countingResultKey(rule).toUpper()), rule);
    EXPECT_FALSE(countingResultFromKey(QStringLiteral("median")).has_value());
    EXPECT_FALSE(countingResultFromKey(QString()).has_value());
}

} // namespace
