// The listener when the process runs out of descriptors: it keeps a reserve free, says so once,
// keeps the waiting clients in the kernel's queue, and takes them all in once descriptors are
// free again.
#include "listener.h"

#include "accept_gate.h"

#include <QTcpSocket>
#include <QTest>
#include <gtest/gtest.h>

#include <memory>
#include <netinet/in.h>
#include <sys/resource.h>
#include <sys/socket.h>
#include <unistd.h>
#include <vector>

using tavrin::listening::AcceptGate;
using tavrin::server::Listener;

namespace {

int lowestFreeDescriptor() {
    const int fd = ::dup(0);
    ::close(fd);
    return fd;
}

// A client that connects without any event loop: the kernel completes the handshake and the
// connection waits in the listener's queue.
int connectTo(quint16 port) {
    const int fd = ::socket(AF_INET, SOCK_STREAM | SOCK_CLOEXEC, 0);
    sockaddr_in address{};
    address.sin_family = AF_INET;
    address.sin_port = htons(port);
    address.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
    return ::connect(fd, reinterpret_cast<sockaddr *>(&address), sizeof address) == 0 ? fd : -1;
}

TEST(Listener, OutOfDescriptorsItPausesSaysSoOnceAndLetsEveryoneInLater) {
    Listener listener;
    QString error;
    ASSERT_TRUE(listener.listen(QHostAddress::LocalHost, 0, &error)) << error.toStdString();
    std::vector<std::unique_ptr<QTcpSocket>> accepted;
    int pausing = 0;
    int caughtUp = 0;
    QObject::connect(&listener, &Listener::accepted, [&](QTcpSocket *s) { accepted.emplace_back(s); });
    QObject::connect(&listener, &Listener::pausing, [&] { ++pausing; });
    QObject::connect(&listener, &Listener::caughtUp, [&] { ++caughtUp; });

    constexpr int kClients = 40;
    std::vector<int> clients;
    for (int i = 0; i < kClients; ++i) {
        clients.push_back(connectTo(listener.port()));
        ASSERT_GE(clients.back(), 0);
    }
    rlimit original{};
    ASSERT_EQ(::getrlimit(RLIMIT_NOFILE, &original), 0);
    rlimit tight = original;
    tight.rlim_cur = lowestFreeDescriptor() + AcceptGate::kReservedDescriptors + 5; // room for five of them
    ASSERT_EQ(::setrlimit(RLIMIT_NOFILE, &tight), 0);
    QTest::qWait(3 * AcceptGate::kPauseMs);
    const size_t inWhileShort = accepted.size();
    ASSERT_EQ(::setrlimit(RLIMIT_NOFILE, &original), 0);

    EXPECT_EQ(inWhileShort, 5u); // the reserve stays free

    EXPECT_EQ(pausing, 1); // however many accepts failed meanwhile
    EXPECT_EQ(caughtUp, 0);
    EXPECT_TRUE(QTest::qWaitFor([&] { return accepted.size() == size_t(kClients); }, 5000)) << accepted.size();
    EXPECT_EQ(caughtUp, 1);
    for (int fd : clients)
        ::close(fd);
}

TEST(Listener, AnAddressInUseIsRefusedWithAReason) {
    Listener first;
    QString error;
    ASSERT_TRUE(first.listen(QHostAddress::LocalHost, 0, &error));
    Listener second;
    EXPECT_FALSE(second.listen(QHostAddress::LocalHost, first.port(), &error));
    EXPECT_FALSE(error.isEmpty());
}

} // namespace
