// The HTTP server in this process, over loopback: how its accepted sockets are set up, and which
// file the requests of one turn get when their document changes while they are read.
#include "http/http_limits.h"
#include "http/http_server.h"

#include <QCoreApplication>
#include <QElapsedTimer>
#include <QTemporaryDir>

#include <gtest/gtest.h>

#include <arpa/inet.h>
#include <netinet/in.h>
#include <netinet/tcp.h>
#include <sys/socket.h>
#include <unistd.h>

#include <fstream>
#include <vector>

namespace {

class HttpServerTest : public ::testing::Test {
protected:
    void SetUp() override {
        ASSERT_TRUE(dir.isValid());
        server.setDocDir(dir.path().toLocal8Bit());
        server.setAddr("127.0.0.1");
        server.setPort("0");
        server.setConnectionClass([this](qintptr descriptor, http::HttpServer &s) {
            accepted.push_back(int(descriptor));
            return new http::HttpConnection(descriptor, s);
        });
        QString error;
        ASSERT_TRUE(server.start(&error)) << error.toStdString();
    }
    void TearDown() override {
        for (int fd : clients)
            ::close(fd);
    }

    void writeDocument(const char *content) {
        std::ofstream(dir.filePath("doc.txt").toLocal8Bit().constData(), std::ios::binary | std::ios::trunc) << content;
    }
    int connectClient() {
        const int fd = ::socket(AF_INET, SOCK_STREAM | SOCK_CLOEXEC, 0);
        sockaddr_in address{};
        address.sin_family = AF_INET;
        address.sin_port = htons(server.listeningPort());
        address.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
        EXPECT_EQ(::connect(fd, reinterpret_cast<sockaddr *>(&address), sizeof address), 0);
        clients.push_back(fd);
        return fd;
    }
    static void ask(int fd) {
        const char request[] = "GET /doc.txt HTTP/1.1\r\n\r\n";
        ASSERT_EQ(::send(fd, request, sizeof request - 1, 0), ssize_t(sizeof request - 1));
    }
    // The body of one answer, read while the server's loop turns.
    static QByteArray answerBody(int fd) {
        QByteArray got;
        QElapsedTimer clock;
        clock.start();
        while (clock.elapsed() < 5000) {
            QCoreApplication::processEvents();
            char chunk[4096];
            const ssize_t n = ::recv(fd, chunk, sizeof chunk, MSG_DONTWAIT);
            if (n > 0)
                got.append(chunk, int(n));
            const int headEnd = got.indexOf("\r\n\r\n");
            const int lengthAt = got.indexOf("Content-Length: ");
            if (headEnd >= 0 && lengthAt >= 0) {
                const int length = got.mid(lengthAt + 16, got.indexOf("\r\n", lengthAt) - lengthAt - 16).toInt();
                if (got.size() >= headEnd + 4 + length)
                    return got.mid(headEnd + 4, length);
            }
        }
        return "(no answer)";
    }

    int argc = 1;
    char name[12] = "http_server";
    char *argv[2] = {name, nullptr};
    QCoreApplication app{argc, argv};
    QTemporaryDir dir;
    http::HttpServer server;
    std::vector<int> accepted;
    std::vector<int> clients;
};

TEST_F(HttpServerTest, AcceptedSocketsSendSmallAnswersAtOnceAndKeepLittleUnsent) {
    writeDocument("doc");
    const int client = connectClient();
    ask(client);
    ASSERT_EQ(answerBody(client), "doc");
    ASSERT_EQ(accepted.size(), 1u);
    int value = 0;
    socklen_t length = sizeof value;
    ASSERT_EQ(::getsockopt(accepted[0], IPPROTO_TCP, TCP_NODELAY, &value, &length), 0);
    EXPECT_NE(value, 0);
    ASSERT_EQ(::getsockopt(accepted[0], IPPROTO_TCP, TCP_NOTSENT_LOWAT, &value, &length), 0);
    EXPECT_EQ(value, http::kUnsentLimit);
}

TEST_F(HttpServerTest, ATurnsRequestsAreAnsweredAfterTheirReadsWithOneCheckOfTheFile) {
    writeDocument("old");
    const int first = connectClient();
    const int second = connectClient();
    ask(first);
    ASSERT_EQ(answerBody(first), "old");   // cached now
    ask(second);
    ASSERT_EQ(answerBody(second), "old");
    // Both requests wait for the same turn; the file changes once the second of them is read.
    // A check made at the first read would give one of them the old file; the turn's one check
    // comes after both reads, so both get the new one.
    int gets = 0;
    server.OnGetDocument = [&](http::HttpServer &, http::HttpConnection &, http::HttpGetFlag &) {
        if (++gets == 2)
            writeDocument("new, and longer");
    };
    ask(first);
    ask(second);
    EXPECT_EQ(answerBody(first), "new, and longer");
    EXPECT_EQ(answerBody(second), "new, and longer");
    EXPECT_EQ(gets, 2);
}

} // namespace
