#include "listener.h"

#include <QSocketNotifier>
#include <QTcpServer>
#include <QTcpSocket>

#include <cerrno>
#include <cstring>
#include <fcntl.h>
#include <sys/resource.h>
#include <sys/socket.h>
#include <unistd.h>

namespace tavrin::server {
namespace {

// Connections taken per notification: a burst of logins must not starve the connected clients.
constexpr int kAcceptsPerRound = 64;

} // namespace

Listener::Listener(QObject *parent) : QObject(parent) {
    resume_.setSingleShot(true);
    resume_.setInterval(kPauseMs);
    connect(&resume_, &QTimer::timeout, this, [this] { notifier_->setEnabled(true); });
}

Listener::~Listener() {
    if (descriptor_ >= 0)
        ::close(descriptor_);
}

bool Listener::listen(const QHostAddress &address, quint16 port, QString *error) {
    // QTcpServer binds and listens (both address families, its own messages); the socket is
    // then taken over, and QTcpServer's own accepting goes with it.
    QTcpServer server;
    server.setListenBacklogSize(kBacklog);
    if (!server.listen(address, port)) {
        *error = server.errorString();
        return false;
    }
    descriptor_ = ::fcntl(static_cast<int>(server.socketDescriptor()), F_DUPFD_CLOEXEC, 0);
    if (descriptor_ < 0) {
        *error = QString::fromLocal8Bit(std::strerror(errno));
        return false;
    }
    ::fcntl(descriptor_, F_SETFL, ::fcntl(descriptor_, F_GETFL) | O_NONBLOCK);
    port_ = server.serverPort();
    server.close();
    notifier_ = new QSocketNotifier(descriptor_, QSocketNotifier::Read, this);
    connect(notifier_, &QSocketNotifier::activated, this, &Listener::acceptWaiting);
    return true;
}

bool Listener::roomForAnother(rlim_t limit) const {
    if (limit == RLIM_INFINITY)
        return true;
    // Descriptors are handed out lowest first: all below the lowest free one are in use.
    const int lowestFree = ::fcntl(descriptor_, F_DUPFD_CLOEXEC, 0);
    if (lowestFree < 0)
        return false;
    ::close(lowestFree);
    return rlim_t(lowestFree) + kReservedDescriptors < limit;
}

void Listener::acceptWaiting() {
    // The limit, read once a round: it changes only when the program raises it at start.
    rlimit limit{};
    const rlim_t soft = ::getrlimit(RLIMIT_NOFILE, &limit) == 0 ? limit.rlim_cur : RLIM_INFINITY;
    for (int i = 0; i < kAcceptsPerRound; ++i) {
        if (!roomForAnother(soft))
            return pause(QString::fromLocal8Bit(std::strerror(EMFILE)));
        const int fd = ::accept4(descriptor_, nullptr, nullptr, SOCK_CLOEXEC | SOCK_NONBLOCK);
        if (fd < 0) {
            if (errno == EINTR || errno == ECONNABORTED) // the latter: a client that gave up waiting
                continue;
            if (errno == EAGAIN || errno == EWOULDBLOCK) {
                if (failing_) {
                    failing_ = false;
                    emit caughtUp();
                }
                return;
            }
            // Out of descriptors (EMFILE, ENFILE) or of memory (ENOBUFS, ENOMEM): wait a moment.
            return pause(QString::fromLocal8Bit(std::strerror(errno)));
        }
        auto *socket = new QTcpSocket;
        if (!socket->setSocketDescriptor(fd)) {
            ::close(fd);
            delete socket;
            continue;
        }
        emit accepted(socket);
    }
}

void Listener::pause(const QString &reason) {
    notifier_->setEnabled(false);
    resume_.start();
    if (!failing_) {
        failing_ = true;
        emit pausing(reason);
    }
}

} // namespace tavrin::server
