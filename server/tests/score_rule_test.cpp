#include "confirmation.h"
#include "score_rule.h"

#include "frame.h"
#include "gbk.h"
#include "wire_constants.h"

#include <gtest/gtest.h>
#include <algorithm>

using namespace tavrin::server;

namespace {

ResultRecord counted(int contestSeconds, int characters, int typeable, int seconds, int right, int wrong) {
    ResultRecord r;
    r.contestSeconds = contestSeconds;
    r.textCharacters = characters;
    r.typeableCharacters = typeable;
    r.secondsUsed = seconds;
    r.right = right;
    r.wrong = wrong;
    applyScoreRule(r);
    return r;
}

// The table of docs/server.md, "Score rule". A 600-second contest on a text of 1,200 characters,
// 1,000 of them typeable (the rest are spaces), unless the row says otherwise.
TEST(ScoreRule, TableOfCases) {
    struct Case {
        const char *situation;
        int contestSeconds, characters, typeable, seconds, right, wrong;
        const char *accuracy; // percent, two decimals
        double speed, score;
    };
    const Case cases[] = {
        {"by the clock", 600, 1200, 1000, 600, 812, 9, "98.90", 81.2, 80.3},
        {"voluntary, very early", 600, 1200, 1000, 4, 45, 0, "100.00", 675.0, 4.5},
        {"voluntary, later", 600, 1200, 1000, 64, 72, 0, "100.00", 67.5, 7.2},
        {"forced by the teacher", 600, 1200, 1000, 300, 400, 2, "99.50", 80.0, 39.8},
        {"text finished before time", 600, 1200, 1000, 400, 990, 10, "99.00", 148.5, 147.0},
        {"one character short of the end", 600, 1200, 1000, 400, 989, 10, "99.00", 148.4, 97.9},
        {"finished, judged again on the last page", 600, 1200, 1000, 500, 1000, 3, "99.70", 120.0, 119.6},
        {"nothing typed, by the clock", 600, 1200, 1000, 600, 0, 0, "0.00", 0.0, 0.0},
        {"nothing typed, submitted at once", 600, 1200, 1000, 5, 0, 0, "0.00", 0.0, 0.0},
        {"more wrong than right", 600, 1200, 1000, 60, 10, 30, "25.00", 10.0, 0.0},
        {"no time: sent before the start", 600, 1200, 1000, 0, 50, 1, "98.04", 0.0, 0.0},
        {"clock longer than the contest now set", 600, 1200, 1000, 700, 700, 0, "100.00", 60.0, 60.0},
        {"contest without a length", 0, 1200, 1000, 60, 100, 0, "100.00", 100.0, 100.0},
        {"older journal line: finished by characters", 600, 1200, -1, 400, 1190, 10, "99.17", 178.5, 177.0},
        {"older journal line: spaces not typed", 600, 1200, -1, 400, 990, 10, "99.00", 148.5, 98.0},
        {"empty text never counts as finished", 600, 0, 0, 10, 0, 0, "0.00", 0.0, 0.0},
        {"rounding to one decimal", 7, 100, 100, 7, 1, 0, "100.00", 8.6, 8.6},
        {"73.148 %", 300, 1200, 1000, 300, 158, 58, "73.15", 31.6, 20.0},
        {"3.75 exactly: halves go up", 16, 100, 100, 16, 1, 0, "100.00", 3.8, 3.8},
        {"0.15 exactly, which no binary fraction holds", 400, 100, 100, 400, 1, 0, "100.00", 0.2, 0.2},
    };
    for (const Case &c : cases) {
        const ResultRecord r = counted(c.contestSeconds, c.characters, c.typeable, c.seconds, c.right, c.wrong);
        EXPECT_EQ(accuracyPercent(r.right, r.wrong, 2), QString::fromLatin1(c.accuracy)) << c.situation;
        EXPECT_DOUBLE_EQ(r.accuracy, c.right + c.wrong ? double(c.right) / (c.right + c.wrong) : 0.0) << c.situation;
        EXPECT_DOUBLE_EQ(r.speed, c.speed) << c.situation;
        EXPECT_DOUBLE_EQ(r.score, c.score) << c.situation;
    }
}

// The issue that made the rule: 45 characters in 4 s must not rank above 72 in 64 s. More
// generally, a contestant typing at any steady pace never scores more by stopping earlier,
// and finishing the text scores at least as much as any moment before it.
TEST(ScoreRule, StoppingEarlyNeverRanksHigher) {
    const int contest = 300, typeable = 600;
    const std::pair<int, int> paces[] = {{1, 0}, {2, 1}, {3, 0}, {4, 1}}; // right, wrong each second
    for (const auto &[rightPerSecond, wrongPerSecond] : paces) {
        double before = 0;
        for (int t = 1; t <= contest; ++t) {
            const int typed = std::min(typeable, (rightPerSecond + wrongPerSecond) * t);
            const int wrong = typed * wrongPerSecond / (rightPerSecond + wrongPerSecond);
            const ResultRecord r = counted(contest, typeable + 100, typeable, t, typed - wrong, wrong);
            EXPECT_GE(r.score, before) << rightPerSecond << "+" << wrongPerSecond << " a second, stopped at " << t << " s";
            before = r.score;
            if (typed == typeable)
                break; // the text is done: the client takes no more characters
        }
    }
}

TEST(ScoreRule, TypeableCharactersLeaveOutSpacesOnly) {
    EXPECT_EQ(typeableCharacters("ab cd  e"), 5);
    EXPECT_EQ(typeableCharacters(gbk::fromUtf8("成绩 好，　对")), 6); // the full-width space is judged
    EXPECT_EQ(typeableCharacters(""), 0);
}

TEST(ScoreRule, AccuracyIsRoundedOnceFromTheCounts) {
    struct Case {
        int right, wrong, decimals;
        const char *expected;
    };
    const Case cases[] = {
        {158, 58, 1, "73.1"},  // 0.731481…: by way of 0.7315 it became 73.2
        {158, 58, 2, "73.15"},
        {158, 58, 0, "73"},
        {100, 18, 1, "84.7"},  // 0.847457…: by way of 0.8475 it became 84.8
        {1, 15, 1, "6.3"},     // 6.25 exactly
        {1, 1999, 2, "0.05"},
        {1, 1999, 1, "0.1"},
        {9995, 5, 1, "100.0"},
        {0, 0, 2, "0.00"},
        {100000000, 1, 2, "100.00"}, // the largest counts a report may carry
    };
    for (const Case &c : cases)
        EXPECT_EQ(accuracyPercent(c.right, c.wrong, c.decimals), QString::fromLatin1(c.expected))
            << c.right << "/" << c.wrong << " to " << c.decimals;
}

TEST(ScoreRule, UnreadableScoresNothing) {
    ResultRecord r;
    r.unreadable = true;
    r.secondsUsed = 60;
    r.right = 100;
    applyScoreRule(r);
    EXPECT_EQ(r.score, 0);
    EXPECT_EQ(r.speed, 0);
}

TEST(Confirmation, TravelsAsOneFieldAndNamesTheFigures) {
    const ResultRecord readable = counted(600, 1200, 1000, 300, 812, 9);
    ResultRecord unreadable;
    unreadable.unreadable = true;
    for (const ResultRecord &r : {readable, unreadable}) {
        const QByteArray text = confirmationText(r);
        EXPECT_FALSE(text.contains(wire::kFrameMark));
        EXPECT_FALSE(text.contains(wire::kFieldSeparator));
        EXPECT_EQ(wire::FrameField(wire::BuildFrame(wire::ResultReport, text), 1), text);
    }
    const QString shown = gbk::toDisplay(confirmationText(readable));
    EXPECT_TRUE(shown.contains("162.4")) << shown.toStdString();
    EXPECT_TRUE(shown.contains("98.90%")) << shown.toStdString();
    EXPECT_TRUE(shown.contains("80.3")) << shown.toStdString(); // the score over the contest's 600 s
}

} // namespace
