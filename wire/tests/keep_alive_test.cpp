/*
 * Sets the keepalive options on a real loopback connection and reads them back from the kernel, so
 * a value passed to the wrong option shows up.
 */
#include "keep_alive.h"

#include <QCoreApplication>
#include <QTcpServer>
#include <QTcpSocket>
#include <gtest/gtest.h>

#include <netinet/in.h>
#include <netinet/tcp.h>
#include <sys/socket.h>

namespace {

int option(qintptr fd, int level, int name) {
    // Stays -1 if the option cannot be read, which matches none of the expected values.
    int value = -1;
    socklen_t size = sizeof value;
    ::getsockopt(static_cast<int>(fd), level, name, &value, &size);
    return value;
}

TEST(KeepAlive, ShortTimersOnAConnectedSocket) {
    int argc = 0;
    QCoreApplication app(argc, nullptr);
    QTcpServer server;
    // Port 0 lets the system choose a free port, which the client then asks the server for.
    ASSERT_TRUE(server.listen(QHostAddress::LocalHost, 0));
    QTcpSocket client;
    client.connectToHost(QHostAddress::LocalHost, server.serverPort());
    ASSERT_TRUE(client.waitForConnected(5000));
    // These differ from the defaults 10, 5 and 3, so the defaults cannot pass for them.
    ASSERT_TRUE(wire::EnableKeepAlive(client.socketDescriptor(), {7, 2, 4}));
    const qintptr fd = client.socketDescriptor();
    EXPECT_EQ(option(fd, SOL_SOCKET, SO_KEEPALIVE), 1);
    EXPECT_EQ(option(fd, IPPROTO_TCP, TCP_KEEPIDLE), 7);
    EXPECT_EQ(option(fd, IPPROTO_TCP, TCP_KEEPINTVL), 2);
    EXPECT_EQ(option(fd, IPPROTO_TCP, TCP_KEEPCNT), 4);
    EXPECT_EQ(option(fd, IPPROTO_TCP, TCP_USER_TIMEOUT), 15000); // 7 + 2 × 4 seconds
    EXPECT_FALSE(wire::EnableKeepAlive(-1));
}

} // namespace
