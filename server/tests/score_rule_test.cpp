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
    double accuracy, speed, score;
};

TEST(ScoreRule, AccuracySpeedAndNetScore) {
    const ScoreCase cases[] = {
        {300, 812, 9, 0.9890, 162.4, 160.6},  // the report example
        {60, 100, 0, 1.0, 100.0, 100.0},
        {60, 10, 30, 0.25, 10.0, 0.0},         // more wrong than right: never below zero
        {0, 50, 1, 0.9804, 0.0, 0.0},          // no time: no speed
        {120, 0, 0, 0.0, 0.0, 0.0},            // nothing typed
        {7, 1, 0, 1.0, 8.6, 8.6},              // rounding to one decimal
    };
    for (const ScoreCase &c : cases) {
        ResultRecord r;
        r.secondsUsed = c.seconds;
        r.right = c.right;
        r.wrong = c.wrong;
        applyScoreRule(r);
        EXPECT_DOUBLE_EQ(r.accuracy, c.accuracy) << c.right << "/" << c.wrong;
        EXPECT_DOUBLE_EQ(r.speed, c.speed) << c.right << "/" << c.seconds;
        EXPECT_DOUBLE_EQ(r.score, c.score) << c.right << "/" << c.wrong << "/" << c.seconds;
    }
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
