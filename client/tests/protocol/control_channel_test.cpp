/*
 * Runs the control channel against a scripted server on loopback, with a fake client in place of
 * the windows that logs the calls it receives. A test first fills the server's script and adjusts
 * the settings, then opens the channel and lets events run until the script or the log reaches the
 * expected point. Commands travel on the control connection and the contest text on a separate
 * transfer connection. The checks then compare the server's list of problems, the order of the log
 * and the stage of the channel. Modal windows run nested event loops in the fake, so messages can
 * arrive while an earlier one is still being handled.
 */
#include "channel_rig.h"
#include "keep_alive.h"
#include "scramble.h"

#include <gtest/gtest.h>

#include <arpa/inet.h>
#include <netinet/in.h>
#include <netinet/tcp.h>
#include <sys/socket.h>

namespace tavrin::test {
namespace {

using Stage = CommandDispatcher::Stage;

const QByteArray kRequest = wire::kTransferRequest;
const QByteArray kAck = wire::kTransferAck;

// A text of several pages, lines ended by CR LF, as a teacher's file would be.
QByteArray pagesOfText(int bytes) {
    // The line number makes every line different, so a piece that is lost, repeated or out of
    // place changes the text. The loop overshoots by part of a line and the cut may fall anywhere,
    // even between CR and LF.
    QByteArray text;
    for (int line = 0; text.size() < bytes; ++line)
        text += "Line " + QByteArray::number(line) + " of the quick brown fox jumps over the lazy dog.\r\n";
    return text.left(bytes);
}

bool loggedIn(const FakeContestClient &client) { return client.log.contains("closeLoginWindow"); }

// The number of acknowledgements is written out because it does not follow from text size and
// piece size alone.
struct Download {
    const char *name;
    TextPlan plan;
    int acknowledgements;
};

TEST(ControlChannel, LoginDownloadsTheTextWhateverThePieces) {
    // The explicit length 8 keeps the zero bytes; without it the array would end at the first one,
    // after "abc". Forty copies make 320 bytes, sent as 100, 100, 100 and 20.
    const QByteArray withZeros = QByteArray("abc\0def\0", 8).repeated(40);
    // Acknowledgements follow the client's reads. 1200 bytes in pieces of 400 give 3, and 2100 in
    // pieces of 1025 also give 3, the last holding 50. The 500 bytes need two pieces and the probe
    // adds a third. With the end marker behind the last of three pieces, that piece is not
    // acknowledged, which leaves 2.
    const QList<Download> downloads = {
        {"three pages in pieces of 400", {pagesOfText(1200), 400}, 3},
        {"pieces of 1025", {pagesOfText(2100), 1025}, 3},
        {"one byte at a time", {pagesOfText(150), 1}, 150},
        {"probe first", {pagesOfText(500), 400, true}, 3},
        {"end marker behind the last piece", {pagesOfText(1000), 400, false, true}, 2},
        {"zero bytes in the text", {withZeros, 100}, 4},
        {"empty text", {QByteArray(), 400}, 0},
        {"1500 pending bytes are two reads", {pagesOfText(1500), 1500}, 2},
    };
    for (const Download &d : downloads) {
        ChannelRig rig;
        scriptLogin(rig.server, d.plan);
        rig.open();
        // The script is finished once its last message is sent, and the client may not have read
        // it yet, so the closing of the login window is awaited as well.
        ASSERT_TRUE(runUntil([&] { return rig.server.finished() && loggedIn(rig.client); })) << d.name;
        EXPECT_EQ(rig.client.text, d.plan.text) << d.name;
        EXPECT_EQ(rig.server.transferReceived, kRequest + kAck.repeated(d.acknowledgements)) << d.name;
        EXPECT_EQ(rig.server.problems, QStringList()) << d.name;
        EXPECT_EQ(rig.channel->stage(), Stage::Contest) << d.name;
        EXPECT_TRUE(rig.client.boxes.isEmpty()) << d.name;
    }
}

// All five frames arrive in one write and the first opens the lock window, whose loop runs inside
// the handler of that frame. The channel must go on with the other four from within, or the unlock
// in message 11 would never be reached and the fake would give up after five seconds.
TEST(ControlChannel, FramesInOnePacketAreAllHandledAlsoBehindAModalLock) {
    ChannelRig rig;
    scriptLogin(rig.server, {"short text"});
    rig.server.send(msg(10) + msg(6, "1") + msg(13) + msg(11) + msg(14))
        .expect(msg(10, "1001"))
        .expect(msg(6, "2"))
        .expect(msg(13, "1001"))
        .expect(msg(11, "1001"))
        .expect(msg(14, "1001"));
    rig.open();
    ASSERT_TRUE(runUntil([&] { return rig.server.finished() && rig.client.log.contains("LockWindow closed"); }));
    EXPECT_EQ(rig.server.problems, QStringList());
    const QStringList &log = rig.client.log;
    const auto at = [&](const char *step) { return log.indexOf(step); };
    // The frames behind the lock were handled while the lock window was open, in order.
    EXPECT_LT(at("showLockWindowModal"), at("hint on"));
    EXPECT_LT(at("hint on"), at("closeLockWindow"));
    EXPECT_LT(at("closeLockWindow"), at("hint off"));
    // The window's loop returns only after the unlock has asked it to quit. Whether "hint off"
    // comes before or after that return is left open.
    EXPECT_LT(at("closeLockWindow"), at("LockWindow closed"));
    // A count of one shows that no frame is handled a second time when the outer handler resumes.
    EXPECT_EQ(log.count("hint on"), 1);
}

// Pieces of three bytes cut across the frame borders, so a read can hold the end of one frame and
// the start of the next. Message 2 is never answered, so commands 6 and 13 must work before the
// login is accepted.
TEST(ControlChannel, FramesSplitByteByByteAndAcrossReads) {
    ChannelRig rig;
    rig.server.serveText({"abc"});
    rig.server.expect(msg(1, "6.3.0"))
        .sendInPieces(msg(1, "1"), 1)
        .expect(msg(2, "1001\xA1\xACLi\xA1\xAC" "3"))
        .sendInPieces(msg(6, "41") + msg(6, "7") + msg(13), 3)
        .expect(msg(6, "42"))
        .expect(msg(6, "8"))
        .expect(msg(13, "1001"));
    rig.open();
    ASSERT_TRUE(runUntil([&] { return rig.server.finished(); }));
    EXPECT_EQ(rig.server.problems, QStringList());
    EXPECT_EQ(rig.server.received.size(), 5);
}

TEST(ControlChannel, GarbageAndUnknownCommandsAreDroppedSilently) {
    ChannelRig rig;
    // The last garbage byte, A1, is the first half of a double-byte character and stands directly
    // before a real frame. It must not swallow the start of that frame: the answer 2 shows that
    // the channel has found its place again.
    rig.server.expect(msg(1, "6.3.0"))
        .send("xyz" + msg(0) + gb("·x‖·") + msg(99, "1") + msg(12, "1.2.3.4") + "\x01\xA1" + msg(6, "1"))
        .expect(msg(6, "2"));
    rig.open();
    ASSERT_TRUE(runUntil([&] { return rig.server.finished(); }));
    EXPECT_EQ(rig.server.problems, QStringList());
    EXPECT_TRUE(rig.client.log.isEmpty()) << rig.client.log.join("\n").toStdString();
    EXPECT_TRUE(rig.channel->isConnected());
}

TEST(ControlChannel, ForcedSubmissionWaitsForTheConfirmationFromInsideTheNoticeWindow) {
    ChannelRig rig;
    scriptLogin(rig.server, {"abc"});
    rig.server.send(msg(4)).send(msg(9, gb("成绩已收到")));
    rig.open();
    ASSERT_TRUE(runUntil([&] { return rig.client.log.contains("NoticeWindow closed"); }));
    const QStringList &log = rig.client.log;
    // Taking everything from "forceSubmit" to the end also proves that nothing follows the closed
    // window. The confirmation has to lie between its opening and its closing, because it is what
    // closes it.
    EXPECT_EQ(log.mid(log.indexOf("forceSubmit")),
              (QStringList{"forceSubmit", "showNoticeWindowModal", "confirmResult 成绩已收到", "NoticeWindow closed"}));
    EXPECT_FALSE(rig.channel->isConnected());
    EXPECT_EQ(rig.channel->stage(), Stage::Finished);
}

TEST(ControlChannel, AfterALostConnectionTheClientComesBackAndDeliversItsReport) {
    ChannelRig rig;
    // Short delays keep the test quick. They are set before open() so that they hold from the
    // first loss.
    rig.settings.reconnectDelaysMs = {50, 100};
    const QList<QByteArray> fields = {"1001", "Li", "60", "5", "1", "20", "3"};
    // The same form as a real report: fields joined by the separator, one more separator after the
    // last, the whole scrambled and then framed.
    const QByteArray report = msg(9, wire::Scramble(fields.join("\xA1\xAC") + "\xA1\xAC"));
    scriptLogin(rig.server, {"abc"});
    // The report is handed over right after the drop, whether or not the channel has noticed it
    // yet. It must be kept and sent once the new identification has been answered.
    rig.server.dropControl()
        .act([&] { rig.channel->sendResultReport(report); }) // lost with the connection, or never sent
        .expect(msg(1, "6.3.0"))
        .send(msg(1, "1"))
        .expect(msg(2, "1001\xA1\xACLi\xA1\xAC" "3"))
        .send(msg(2, "3"))
        .expectReport(fields)
        .send(msg(9, gb("成绩已收到")));
    rig.open();
    ASSERT_TRUE(runUntil([&] { return rig.client.log.contains("confirmResult 成绩已收到"); }))
        << rig.client.log.join(" / ").toStdString();
    EXPECT_EQ(rig.server.problems, QStringList());
    EXPECT_EQ(rig.server.transferConnections, 1); // the text was not fetched again
    EXPECT_EQ(rig.channel->stage(), Stage::Finished);
    EXPECT_FALSE(rig.channel->isConnected());
    EXPECT_EQ(rig.client.boxes.size(), 1); // the lost connection, said once
}

// The descriptor of this process's TCP connection to `port` on loopback, or -1.
int connectionTo(quint16 port) {
    // Descriptors 0 to 2 are the standard streams. getpeername() fails for descriptors that are
    // closed or not connected, and these are passed over. The server's end of the connection is in
    // this process too, but its peer has the client's port, so only the client's end matches.
    for (int fd = 3; fd < 1024; ++fd) {
        sockaddr_in peer{};
        socklen_t size = sizeof peer;
        if (::getpeername(fd, reinterpret_cast<sockaddr *>(&peer), &size) == 0 && peer.sin_family == AF_INET &&
            ntohs(peer.sin_port) == port)
            return fd;
    }
    return -1;
}

TEST(ControlChannel, TheControlConnectionNoticesAVanishedServer) {
    ChannelRig rig;
    rig.server.expect(msg(1, "6.3.0"));
    rig.open();
    ASSERT_TRUE(runUntil([&] { return rig.server.finished(); }));
    const int fd = connectionTo(rig.server.controlPort());
    ASSERT_GE(fd, 0);
    int keepAlive = 0, idle = 0;
    socklen_t size = sizeof keepAlive;
    ::getsockopt(fd, SOL_SOCKET, SO_KEEPALIVE, &keepAlive, &size);
    ::getsockopt(fd, IPPROTO_TCP, TCP_KEEPIDLE, &idle, &size);
    EXPECT_EQ(keepAlive, 1);
    EXPECT_EQ(idle, wire::KeepAlive{}.idleSeconds);
}

// The list holds a single delay, yet at least three attempts must come, so its length does not
// limit the number of retries.
TEST(ControlChannel, RetriesGoOnWhileNobodyListensAndStopWithTheExchange) {
    ChannelRig rig;
    rig.settings.reconnectDelaysMs = {20};
    scriptLogin(rig.server, {"abc"});
    rig.server.dropControl();
    rig.open();
    ASSERT_TRUE(runUntil([&] { return rig.client.boxes.size() == 1; }));
    // The server goes away for good: the client keeps trying without another word.
    const quint16 port = rig.server.controlPort();
    QTcpServer counting;
    rig.server.close();
    ASSERT_TRUE(counting.listen(QHostAddress::LocalHost, port));
    int attempts = 0;
    // Each connection is accepted and cut at once, so every attempt fails again and the next one
    // can be counted.
    QObject::connect(&counting, &QTcpServer::newConnection, [&] {
        while (QTcpSocket *socket = counting.nextPendingConnection()) {
            ++attempts;
            socket->abort();
            socket->deleteLater();
        }
    });
    ASSERT_TRUE(runUntil([&] { return attempts >= 3; }));
    EXPECT_EQ(rig.client.boxes.size(), 1);
    EXPECT_EQ(rig.channel->stage(), Stage::Contest);
    rig.channel->close(); // the windows end the exchange: no more attempts
    const int before = attempts;
    // Ten times the retry delay of 20 ms, long enough for a further attempt to show.
    runUntil([] { return false; }, 200);
    EXPECT_EQ(attempts, before);
}

// Only the end of the log is compared, so the steps of a successful start need not be listed in
// each case.
struct Loss {
    const char *name;
    std::function<void(ChannelRig &)> script;
    QStringList expectedTail; // the last steps the windows saw
    Stage stage;
};

TEST(ControlChannel, LostOrSilentServerEndsInAClearMessage) {
    const QString transferFailed =
        "message [\r信息提示:\r\r　　网络传输过程中出现错误，请重新登陆系统！　　\r\r] [专用网络Tavrin软件] warning";
    const QString connectionError =
        "message [\r系统信息:\r\r　　网络连接出现错误，请检查服务端是否开考！　　] [网络Tavrin客户端] error";
    const QString silent =
        "message [\r系统信息:\r\r　　服务器没有应答，请检查服务端是否开考！　　] [网络Tavrin客户端] error";
    const QString dropped = "message [\r系统信息:\r\r　　与服务器的连接已经断开！请继续比赛，本机正在自动重新连接，"
                            "交卷后成绩会送到服务器，也保存在本机。　　] [网络Tavrin客户端] warning";
    const auto identified = [](ChannelRig &rig, const TextPlan &plan) {
        rig.server.serveText(plan);
        rig.server.expect(msg(1, "6.3.0"))
            .send(msg(1, "1"))
            .expect(msg(2, "1001\xA1\xACLi\xA1\xAC" "3"))
            .send(msg(2, "1"));
    };
    // The stage decides the outcome. Before the text is accepted, a loss fails the login and
    // returns to Idle; afterwards the contest goes on and the stage stays Contest. A server that
    // stays silent on the control connection gets a different message from one that refuses or
    // drops it.
    const QList<Loss> losses = {
        {"no server listening",
         [](ChannelRig &rig) {
             QTcpServer closed;
             // Port 0 lets the system pick a free port. The listener is destroyed when the lambda
             // returns, before the channel is opened, so the connection is refused.
             closed.listen(QHostAddress::LocalHost, 0);
             rig.settings.controlPort = closed.serverPort(); // nobody listens there once it closes
         },
         {"loginFailed [登  陆]", connectionError},
         Stage::Idle},
        {"server drops during the login",
         [](ChannelRig &rig) { rig.server.expect(msg(1, "6.3.0")).dropControl(); },
         {"loginFailed [登  陆]", connectionError},
         Stage::Idle},
        {"server drops after the text was accepted",
         [](ChannelRig &rig) { scriptLogin(rig.server, {"abc"}), rig.server.dropControl(); },
         {"closeLoginWindow", dropped},
         Stage::Contest},
        {"transfer dropped mid-way",
         [&](ChannelRig &rig) { identified(rig, {pagesOfText(1000), 400, false, false, 1}); },
         {"loginFailed [  登   陆]", "contest text 0 bytes", transferFailed, "hideMainWindow"},
         Stage::Idle},
        {"transfer never answers",
         [&](ChannelRig &rig) { identified(rig, {pagesOfText(1000), 400, false, false, -1, true}); },
         {"loginFailed [  登   陆]", "contest text 0 bytes", transferFailed, "hideMainWindow"},
         Stage::Idle},
        {"control channel never answers",
         [](ChannelRig &rig) { rig.server.expect(msg(1, "6.3.0")); },
         {"loginFailed [登  陆]", silent},
         Stage::Idle},
        {"no transfer channel at all",
         [&](ChannelRig &rig) {
             identified(rig, {"abc"});
             QTcpServer closed;
             closed.listen(QHostAddress::LocalHost, 0);
             rig.settings.transferPort = closed.serverPort(); // nobody listens there once it closes
         },
         {"loginFailed [  登   陆]", "contest text 0 bytes", transferFailed, "hideMainWindow"},
         Stage::Idle},
    };
    for (const Loss &loss : losses) {
        ChannelRig rig(300);
        loss.script(rig);
        rig.open();
        const int want = loss.expectedTail.size();
        // The size is tested first, which keeps last() off an empty log and the start of the tail
        // below from being negative.
        ASSERT_TRUE(runUntil([&] { return rig.client.log.size() >= want && rig.client.log.last() == loss.expectedTail.last(); }))
            << loss.name << ": " << rig.client.log.join(" / ").toStdString();
        EXPECT_EQ(rig.client.log.mid(rig.client.log.size() - want), loss.expectedTail) << loss.name;
        EXPECT_EQ(rig.channel->stage(), loss.stage) << loss.name;
        EXPECT_FALSE(rig.channel->isConnected()) << loss.name;
        EXPECT_EQ(rig.server.problems, QStringList()) << loss.name;
        // Nothing more follows: one clear message, not a cascade.
        runUntil([] { return false; }, 400);
        EXPECT_EQ(rig.client.boxes.size(), 1) << loss.name;
    }
}

// One script covers both logins: "0" refuses the first, "1" accepts the second. Two transfer
// connections are expected although neither login gets as far as an answer to message 2, so each
// open() makes its own pair of connections without waiting for the identification to be accepted.
TEST(ControlChannel, LoginAgainOpensFreshConnections) {
    ChannelRig rig;
    rig.server.expect(msg(1, "6.3.0")).send(msg(1, "0")).expect(msg(1, "6.3.0")).send(msg(1, "1"));
    rig.server.expect(msg(2, "1001\xA1\xACLi\xA1\xAC" "3"));
    rig.open();
    ASSERT_TRUE(runUntil([&] { return !rig.client.boxes.isEmpty(); }));
    EXPECT_FALSE(rig.channel->isConnected());
    rig.channel->open("127.0.0.1");
    ASSERT_TRUE(runUntil([&] { return rig.server.finished(); }));
    EXPECT_EQ(rig.server.problems, QStringList());
    EXPECT_EQ(rig.server.transferConnections, 2);
}

} // namespace
} // namespace tavrin::test
