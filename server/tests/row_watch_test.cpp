// Each row's contest clock and failed logins, on a clock the test moves by hand.
#include "row_watch.h"

#include <gtest/gtest.h>

using namespace tavrin::server;

namespace {

struct Watched {
    qint64 now = 1'000'000;
    RowWatch watch{[this] { return now; }};
    void pass(int seconds) { now += seconds * 1000LL; }
};

RosterRow rowAt(ClientState progress) {
    RosterRow row;
    row.progress = progress;
    return row;
}

TEST(RowWatch, ClockRunsFromTheStartNoticeAndStopsWhileLocked) {
    Watched w;
    w.watch.settingsSent(1, 600);
    EXPECT_FALSE(w.watch.elapsedSeconds(1)); // ready, not started
    EXPECT_FALSE(w.watch.contestElapsedSeconds());
    w.pass(30);
    w.watch.started(1);
    w.pass(100);
    EXPECT_EQ(w.watch.elapsedSeconds(1), 100);
    EXPECT_EQ(w.watch.remainingSeconds(1), 500);
    w.watch.locked(1, true);
    w.pass(40);
    EXPECT_EQ(w.watch.elapsedSeconds(1), 100); // locked now: the client's clock stands
    w.watch.locked(1, true);                   // a lock while locked changes nothing
    w.pass(20);
    w.watch.locked(1, false);
    w.pass(50);
    EXPECT_EQ(w.watch.elapsedSeconds(1), 150);
    EXPECT_EQ(w.watch.remainingSeconds(1), 450);
    EXPECT_EQ(w.watch.contestElapsedSeconds(), 210); // the contest's countdown does not stop
    EXPECT_EQ(w.watch.contestRemainingSeconds(600), 390);
    w.watch.started(1); // a repeated notice does not restart the row's clock
    EXPECT_EQ(w.watch.elapsedSeconds(1), 150);
    w.pass(1000);
    EXPECT_EQ(w.watch.remainingSeconds(1), 0); // never below zero
    EXPECT_EQ(w.watch.contestRemainingSeconds(600), 0);
    EXPECT_FALSE(w.watch.contestRemainingSeconds(0)); // a contest without a length
}

TEST(RowWatch, ContestCountdownRunsFromTheFirstStartAndEachRowHasItsOwnLength) {
    Watched w;
    Roster roster;
    ASSERT_EQ(roster.addConnection("10.0.0.1"), 1);
    ASSERT_EQ(roster.addConnection("10.0.0.2"), 2);
    w.watch.settingsSent(1, 600);
    w.watch.settingsSent(2, 300); // logged in after the teacher shortened the contest
    w.watch.started(1);
    w.pass(60);
    w.watch.started(2);
    w.pass(60);
    EXPECT_EQ(w.watch.contestElapsedSeconds(), 120);
    EXPECT_EQ(w.watch.remainingSeconds(1), 480);
    EXPECT_EQ(w.watch.remainingSeconds(2), 240);

    roster.setGone(2);
    roster.startOver(); // the teacher starts the next contest: the row that was away goes
    w.watch.newContest(roster);
    EXPECT_FALSE(w.watch.contestElapsedSeconds());
    EXPECT_EQ(w.watch.elapsedSeconds(1), 120);
    EXPECT_FALSE(w.watch.elapsedSeconds(2));
    w.pass(5);
    w.watch.settingsSent(3, 600);
    w.watch.started(3);
    w.pass(10);
    EXPECT_EQ(w.watch.contestElapsedSeconds(), 10);
}

TEST(RowWatch, ALostConnectionEndsTheLock) {
    Watched w;
    w.watch.settingsSent(1, 600);
    w.watch.started(1);
    w.watch.locked(1, true);
    w.pass(30);
    w.watch.closed(1, rowAt(ClientState::Typing));
    w.pass(20); // the client runs on by itself
    EXPECT_EQ(w.watch.elapsedSeconds(1), 20);
    EXPECT_EQ(w.watch.loginFailure(1), LoginFailure::None); // it was in the contest: no failed login
}

TEST(RowWatch, WhyALoginFailed) {
    struct Case {
        const char *what;
        void (*steps)(RowWatch &);
        ClientState progressWhenClosed;
        LoginFailure expected;
    };
    const Case cases[] = {
        {"version refused", [](RowWatch &w) { w.refused(1, LoginFailure::VersionRefused); }, ClientState::Connected,
         LoginFailure::VersionRefused},
        {"no number", [](RowWatch &w) { w.refused(1, LoginFailure::NameRefused); }, ClientState::Connected,
         LoginFailure::NameRefused},
        {"gone before identifying", [](RowWatch &) {}, ClientState::Connected, LoginFailure::Dropped},
        {"gone while downloading", [](RowWatch &w) { w.identified(1); }, ClientState::Downloading, LoginFailure::Dropped},
        {"gone right after the text check", [](RowWatch &w) { w.identified(1); w.textChecked(1); }, ClientState::Ready,
         LoginFailure::TextRefused},
        {"gone after starting", [](RowWatch &w) { w.identified(1); w.textChecked(1); w.started(1); }, ClientState::Typing,
         LoginFailure::None},
        {"came back ready without a text check, then gone", [](RowWatch &w) { w.identified(1); }, ClientState::Ready,
         LoginFailure::None},
        {"refused, then logged in", [](RowWatch &w) { w.refused(1, LoginFailure::VersionRefused); w.identified(1); w.textChecked(1); w.started(1); },
         ClientState::Typing, LoginFailure::None},
    };
    for (const Case &c : cases) {
        Watched w;
        c.steps(w.watch);
        w.watch.closed(1, rowAt(c.progressWhenClosed));
        EXPECT_EQ(w.watch.loginFailure(1), c.expected) << c.what;
    }
    EXPECT_EQ(loginFailureName(LoginFailure::TextRefused), QStringLiteral("客户端拒收文本"));
    EXPECT_TRUE(loginFailureName(LoginFailure::None).isEmpty());
}

TEST(RowWatch, HintsAreAnsweredPerConnection) {
    Watched w;
    w.watch.identified(1);
    EXPECT_FALSE(w.watch.hintsAnswered(1));
    w.watch.hintsAcknowledged(1);
    EXPECT_TRUE(w.watch.hintsAnswered(1));
    w.watch.closed(1, rowAt(ClientState::Typing));
    EXPECT_FALSE(w.watch.hintsAnswered(1));
    w.watch.identified(1);
    EXPECT_FALSE(w.watch.hintsAnswered(1)); // back: no hints until it answers the ones sent again
}

TEST(RowWatch, ClockText) {
    EXPECT_EQ(clockText(0), "0:00");
    EXPECT_EQ(clockText(5), "0:05");
    EXPECT_EQ(clockText(600), "10:00");
    EXPECT_EQ(clockText(3725), "1:02:05");
}

} // namespace
