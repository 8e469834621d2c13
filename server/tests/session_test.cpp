// One client's control connection as the server reads it, over a real loopback socket.
#include "session.h"

#include "frame.h"
#include "wire_constants.h"

#include <QTcpServer>
#include <QTcpSocket>
#include <QTest>
#include <gtest/gtest.h>

using namespace tavrin::server;

namespace {

// What a session delivers of `bytes` sent by a client that then goes away.
std::vector<int> deliveredBeforeTheEnd(const QByteArray &bytes) {
    QTcpServer listener;
    EXPECT_TRUE(listener.listen(QHostAddress::LocalHost, 0));
    QTcpSocket client;
    client.connectToHost(QHostAddress::LocalHost, listener.serverPort());
    EXPECT_TRUE(listener.waitForNewConnection(5000));
    Session session(listener.nextPendingConnection(), {}, KeepAlive{});
    std::vector<int> commands;
    bool closed = false;
    QObject::connect(&session, &Session::received, [&](Session *, const ControlMessage &m) { commands.push_back(m.command); });
    QObject::connect(&session, &Session::closed, [&] { closed = true; });
    EXPECT_TRUE(client.waitForConnected(5000));
    client.write(bytes);
    client.flush();
    client.disconnectFromHost();
    EXPECT_TRUE(QTest::qWaitFor([&] { return closed; }, 5000));
    return commands;
}

TEST(Session, FramesBehindABrokenReportAreDeliveredWhenTheClientGoes) {
    const QByteArray report = wire::kFrameMark + "9" + wire::kFieldSeparator + QByteArray(30, '\x55');
    const QByteArray start = wire::BuildFrame(wire::StartNotice, "1.2.3.4");
    const QByteArray hints = wire::BuildFrame(wire::HintOn, "1001");
    // A report that never unscrambles, the messages behind it, and a second broken report.
    EXPECT_EQ(deliveredBeforeTheEnd(report + start + hints + report),
              (std::vector<int>{wire::ResultReport, wire::StartNotice, wire::HintOn, wire::ResultReport}));
}

} // namespace
