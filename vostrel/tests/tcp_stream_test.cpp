// A file sent to a peer that has gone: the stream reports the break and the program lives on,
// whether it ignores SIGPIPE (the stream then sends without holding the signal back) or not.
#include "http/socket_poller.h"
#include "http/tcp_stream.h"

#include <QCoreApplication>

#include <gtest/gtest.h>

#include <sys/socket.h>
#include <unistd.h>

#include <csignal>
#include <cstdio>
#include <cstdlib>

namespace {

// Runs in a process of its own, as the stream asks once per process whether SIGPIPE is ignored.
// Exits 0 when the send reported the break; SIGPIPE would have ended the process instead.
[[noreturn]] void sendFileToGonePeer(void (*pipeDisposition)(int)) {
    ::signal(SIGPIPE, pipeDisposition);
    int argc = 1;
    char name[] = "tcp_stream_test";
    char *argv[] = {name, nullptr};
    QCoreApplication app(argc, argv);
    http::SocketPoller poller;
    int pair[2];
    std::FILE *file = std::tmpfile();
    if (!poller.open() || !file || ::socketpair(AF_UNIX, SOCK_STREAM | SOCK_NONBLOCK | SOCK_CLOEXEC, 0, pair) != 0)
        std::_Exit(2);
    const char bytes[4096] = {};
    if (::write(fileno(file), bytes, sizeof bytes) != static_cast<ssize_t>(sizeof bytes))
        std::_Exit(2);
    ::close(pair[1]);   // the peer goes
    http::TcpStream stream(pair[0], poller);
    off_t offset = 0;
    const qint64 sent = stream.sendFile(fileno(file), &offset, sizeof bytes);
    std::_Exit(sent == -1 && stream.broken() ? 0 : 1);
}

TEST(TcpStreamDeathTest, AFileSentToAGonePeerReportsTheBreakAndTheProgramLivesOn) {
    GTEST_FLAG_SET(death_test_style, "threadsafe");   // a fresh process per case
    EXPECT_EXIT(sendFileToGonePeer(SIG_DFL), ::testing::ExitedWithCode(0), "") << "SIGPIPE not ignored";
    EXPECT_EXIT(sendFileToGonePeer(SIG_IGN), ::testing::ExitedWithCode(0), "") << "SIGPIPE ignored";
}

} // namespace
