#include "confirmation.h"
#include "score_rule.h"

#include "frame.h"
#include "gbk.h"
#include "wire_constants.h"

#include <gtest/gtest.h>

using namespace tavrin::server;

namespace {

struct ScoreCase {
    int seconds, right, wrong;
    const char *accuracy; // percent, two decimals
    double speed, score;
};

TEST(ScoreRule, AccuracySpeedAndNetScore) {
    const ScoreCase cases[] = {
        {300, 812, 9, "98.90", 162.4, 160.6},  // the report example
        {60, 100, 0, "100.00", 100.0, 100.0},
        {60, 10, 30, "25.00", 10.0, 0.0},      // more wrong than right: never below zero
        {0, 50, 1, "98.04", 0.0, 0.0},         // no time: no speed
        {120, 0, 0, "0.00", 0.0, 0.0},         // nothing typed
        {7, 1, 0, "100.00", 8.6, 8.6},         // rounding to one decimal
        {300, 158, 58, "73.15", 31.6, 20.0},   // 73.148 %
        {16, 1, 0, "100.00", 3.8, 3.8},        // 3.75 exactly: halves go up
        {400, 1, 0, "100.00", 0.2, 0.2},       // 0.15 exactly, which no binary fraction holds
    };
    for (const ScoreCase &c : cases) {
        ResultRecord r;
        r.secondsUsed = c.seconds;
        r.right = c.right;
        r.wrong = c.wrong;
        applyScoreRule(r);
        EXPECT_EQ(accuracyPercent(r.right, r.wrong, 2), QString::fromLatin1(c.accuracy)) << c.right << "/" << c.wrong;
        EXPECT_DOUBLE_EQ(r.accuracy, c.right + c.wrong ? double(c.right) / (c.right + c.wrong) : 0.0);
        EXPECT_DOUBLE_EQ(r.speed, c.speed) << c.right << "/" << c.seconds;
        EXPECT_DOUBLE_EQ(r.score, c.score) << c.right << "/" << c.wrong << "/" << c.seconds;
    }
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
    ResultRecord readable;
    readable.secondsUsed = 300;
    readable.right = 812;
    readable.wrong = 9;
    applyScoreRule(readable);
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
    EXPECT_TRUE(shown.contains("160.6")) << shown.toStdString();
}

} // namespace
