// The socket poller on a real Qt loop, over socket pairs: what it reports, when it stops, and that
// a descriptor let go of hears nothing more.
#include "http/socket_poller.h"

#include <QCoreApplication>

#include <gtest/gtest.h>

#include <sys/socket.h>
#include <unistd.h>

#include <functional>

namespace {

struct Recorder : http::SocketPoller::Client {
    int readable = 0;
    int writable = 0;
    std::function<void()> whenReadable;
    void socketReadable() override {
        ++readable;
        if (whenReadable)
            whenReadable();
    }
    void socketWritable() override { ++writable; }
};

// A connected pair: `ours` is watched, `peer` plays the client.
struct SocketPair {
    int ours = -1;
    int peer = -1;
    SocketPair() {
        int fds[2];
        if (::socketpair(AF_UNIX, SOCK_STREAM | SOCK_NONBLOCK | SOCK_CLOEXEC, 0, fds) == 0) {
            ours = fds[0];
            peer = fds[1];
        }
    }
    ~SocketPair() {
        closeOurs();
        closePeer();
    }
    void closeOurs() {
        if (ours >= 0)
            ::close(ours);
        ours = -1;
    }
    void closePeer() {
        if (peer >= 0)
            ::close(peer);
        peer = -1;
    }
    void peerSends() { ASSERT_EQ(::write(peer, "x", 1), 1); }
};

class SocketPollerTest : public ::testing::Test {
protected:
    // One turn of the loop, in which the poller hands out what is ready.
    static void turn() { QCoreApplication::processEvents(); }

    int argc = 1;
    char name[8] = "poller";
    char *argv[2] = {name, nullptr};
    QCoreApplication app{argc, argv};
    http::SocketPoller poller;
    void SetUp() override { ASSERT_TRUE(poller.open()); }
};

TEST_F(SocketPollerTest, ReportsReadableEveryTurnUntilTheInterestIsDropped) {
    SocketPair pair;
    Recorder client;
    poller.watch(pair.ours, &client, true, false);
    turn();
    EXPECT_EQ(client.readable, 0);
    pair.peerSends();
    turn();
    turn();
    EXPECT_EQ(client.readable, 2);   // the byte is still unread: told again
    poller.setInterest(pair.ours, false, false);
    turn();
    EXPECT_EQ(client.readable, 2);
    EXPECT_EQ(client.writable, 0);   // writable all along, but never asked
    poller.setInterest(pair.ours, false, true);
    turn();
    EXPECT_EQ(client.writable, 1);
    poller.forget(pair.ours);
}

TEST_F(SocketPollerTest, HangUpIsReportedOnlyToAnInterest) {
    SocketPair pair;
    Recorder client;
    poller.watch(pair.ours, &client, false, false);
    pair.closePeer();
    turn();
    EXPECT_EQ(client.readable + client.writable, 0);
    poller.setInterest(pair.ours, true, false);
    turn();
    EXPECT_EQ(client.readable, 1);
    poller.forget(pair.ours);
}

TEST_F(SocketPollerTest, ADescriptorForgottenWithinATurnHearsNothingMore) {
    SocketPair first, second;
    Recorder a, b;
    poller.watch(first.ours, &a, true, false);
    poller.watch(second.ours, &b, true, false);
    // Whichever is told first lets go of the other and closes it, as a connection ends.
    a.whenReadable = [&] { poller.forget(second.ours); second.closeOurs(); };
    b.whenReadable = [&] { poller.forget(first.ours); first.closeOurs(); };
    first.peerSends();
    second.peerSends();
    turn();
    // The one told first is told again while its byte stays unread; the other never.
    EXPECT_NE(a.readable == 0, b.readable == 0) << a.readable << " " << b.readable;
    poller.forget(first.ours);
    poller.forget(second.ours);
}

TEST_F(SocketPollerTest, BusyTurnsFollowEachOtherInOneWake) {
    SocketPair first, second;
    Recorder a, b;
    int wakes = 0;
    int turns = 0;
    // Each turn ends after both of its reports, still within the wake.
    poller.afterTurn = [&] {
        ++turns;
        EXPECT_EQ(a.readable, turns);
        EXPECT_EQ(b.readable, turns);
        EXPECT_TRUE(poller.dispatching());
    };
    poller.afterWake = [&] {
        ++wakes;
        EXPECT_FALSE(poller.dispatching());
    };
    poller.watch(first.ours, &a, true, false);
    poller.watch(second.ours, &b, true, false);
    first.peerSends();
    second.peerSends();
    turn();
    // Both bytes stay unread, so every turn finds two reports and the wake goes on.
    EXPECT_EQ(wakes, 1);
    EXPECT_GT(a.readable, 1);
    EXPECT_EQ(a.readable, b.readable);
    EXPECT_EQ(turns, a.readable);
    EXPECT_FALSE(poller.dispatching());
    poller.forget(first.ours);
    poller.forget(second.ours);
}

TEST_F(SocketPollerTest, ChangesMadeUnderAHoldTakeEffectWhenItEnds) {
    SocketPair pair;
    Recorder client;
    pair.peerSends();
    {
        const http::SocketPoller::Hold hold(poller, pair.ours);
        poller.watch(pair.ours, &client, true, false);
        turn();
        EXPECT_EQ(client.readable, 0);
    }
    turn();
    EXPECT_EQ(client.readable, 1);
    // Watched and forgotten under a hold: nothing is ever reported.
    SocketPair other;
    Recorder never;
    other.peerSends();
    {
        const http::SocketPoller::Hold hold(poller, other.ours);
        poller.watch(other.ours, &never, true, false);
        poller.forget(other.ours);
    }
    turn();
    EXPECT_EQ(never.readable, 0);
    poller.forget(pair.ours);
}

} // namespace
