#include "http_server.h"

#include "document_path.h"
#include "http_limits.h"
#include "port_text.h"

#include <QHostAddress>
#include <QSocketNotifier>
#include <QTcpServer>

#include <algorithm>
#include <cerrno>
#include <cstdlib>
#include <cstring>
#include <fcntl.h>
#include <netinet/in.h>
#include <netinet/tcp.h>
#include <sys/resource.h>
#include <sys/socket.h>
#include <unistd.h>
#include <vector>

namespace http {
namespace {

int idleTimeoutFromEnvironment() {
    const QByteArray text = qgetenv("VOSTREL_IDLE_TIMEOUT_MS");
    bool ok = false;
    const int value = text.toInt(&ok);
    return ok && value > 0 ? value : kDefaultIdleTimeoutMs;
}

// Connections taken per notification, so that a burst cannot starve the connections being served.
constexpr int kAcceptsPerRound = 64;

} // namespace

HttpServer::HttpServer(QObject *parent) : QObject(parent), idleTimeoutMs_(idleTimeoutFromEnvironment()) {
    clock_.start();
    connect(&sweepTimer_, &QTimer::timeout, this, [this] { sweep(); });
    resumeTimer_.setSingleShot(true);
    resumeTimer_.setInterval(kAcceptPauseMs);
    connect(&resumeTimer_, &QTimer::timeout, this, [this] { acceptNotifier_->setEnabled(true); });
}

HttpServer::~HttpServer() {
    // The connections go first, while the poller they are watched by is still here; they must
    // not call back. Those already finished have let go of the poller and go with the server.
    const std::vector<HttpConnection *> live(connections_.begin(), connections_.end());
    connections_.clear();
    for (HttpConnection *connection : live)
        delete connection;
    if (listenDescriptor_ >= 0) {
        delete acceptNotifier_; // lets go of the descriptor before it is closed
        ::close(listenDescriptor_);
    }
}

bool HttpServer::start(QString *error) {
    const std::optional<quint16> port = portFromText(port_);
    if (!port) {
        *error = QStringLiteral("no such port: ") + QString::fromLatin1(port_);
        return false;
    }
    QHostAddress address;
    if (!address.setAddress(QString::fromLatin1(addr_))) {
        *error = QStringLiteral("not an address: ") + QString::fromLatin1(addr_);
        return false;
    }
    if (!socketPoller_.open()) {
        *error = QString::fromLocal8Bit(std::strerror(errno));
        return false;
    }
    // Connections drive their descriptors themselves (TcpStream), with no socket object and no
    // pending queue in between; QTcpServer only binds and listens.
    QTcpServer listener;
    listener.setListenBacklogSize(1024);
    if (!listener.listen(address, *port)) {
        *error = listener.errorString();
        return false;
    }
    listenDescriptor_ = ::fcntl(static_cast<int>(listener.socketDescriptor()), F_DUPFD_CLOEXEC, 0);
    if (listenDescriptor_ < 0) {
        *error = QString::fromLocal8Bit(std::strerror(errno));
        return false;
    }
    ::fcntl(listenDescriptor_, F_SETFL, ::fcntl(listenDescriptor_, F_GETFL) | O_NONBLOCK);
    // Accepted sockets inherit this: small answers leave at once, with no call per connection.
    const int on = 1;
    ::setsockopt(listenDescriptor_, IPPROTO_TCP, TCP_NODELAY, &on, sizeof on);
    listeningPort_ = listener.serverPort();
    listener.close();
    acceptNotifier_ = new QSocketNotifier(listenDescriptor_, QSocketNotifier::Read, this);
    connect(acceptNotifier_, &QSocketNotifier::activated, this, [this] { acceptWaiting(); });
    canonicalDocDir_ = canonicalDirectory(docDir_);
    sweepTimer_.start(std::clamp(idleTimeoutMs_ / 4, 50, 1000));
    return true;
}

quint16 HttpServer::listeningPort() const { return listeningPort_; }

QByteArray HttpServer::canonicalDocDir() {
    // A directory that did not exist at start may have been created since.
    if (canonicalDocDir_.isEmpty())
        canonicalDocDir_ = canonicalDirectory(docDir_);
    return canonicalDocDir_;
}

quint64 HttpServer::descriptorLimit() {
    rlimit limit{};
    if (::getrlimit(RLIMIT_NOFILE, &limit) != 0 || limit.rlim_cur == RLIM_INFINITY)
        return 0;
    return limit.rlim_cur;
}

bool HttpServer::roomForAnother(quint64 limit) const {
    if (limit == 0)
        return true;
    // Descriptors are handed out lowest first: all below the lowest free one are in use.
    const int lowestFree = ::fcntl(listenDescriptor_, F_DUPFD_CLOEXEC, 0);
    if (lowestFree < 0)
        return false;
    ::close(lowestFree);
    return quint64(lowestFree) + kReservedDescriptors < limit;
}

void HttpServer::acceptWaiting() {
    const quint64 limit = descriptorLimit();
    for (int i = 0; i < kAcceptsPerRound; ++i) {
        if (!roomForAnother(limit))
            return pauseAccepting(std::strerror(EMFILE));
        const int descriptor = ::accept4(listenDescriptor_, nullptr, nullptr, SOCK_CLOEXEC | SOCK_NONBLOCK);
        if (descriptor >= 0) {
            accept(descriptor);
            continue;
        }
        if (errno == EINTR || errno == ECONNABORTED)
            continue;
        if (errno != EAGAIN && errno != EWOULDBLOCK) // out of descriptors or memory
            return pauseAccepting(std::strerror(errno));
        if (acceptFailing_) {
            acceptFailing_ = false;
            qInfo("web server: the connections that waited are all accepted");
        }
        return;
    }
}

void HttpServer::pauseAccepting(const char *reason) {
    acceptNotifier_->setEnabled(false);
    resumeTimer_.start();
    if (!acceptFailing_) { // once, not per failure
        acceptFailing_ = true;
        qWarning("web server: cannot accept more connections for now (%s); trying again every %d ms, "
                 "waiting clients stay queued", reason, kAcceptPauseMs);
    }
}

void HttpServer::accept(qintptr descriptor) {
    // A connection whose first request is served and closed at once never enters the epoll set.
    const SocketPoller::Hold hold(socketPoller_, static_cast<int>(descriptor));
    HttpConnection *connection = connectionClass_ ? connectionClass_(descriptor, *this)
                                                  : new HttpConnection(descriptor, *this);
    connections_.insert(connection);
    connection->start();
}

void HttpServer::sweep() {
    const qint64 now = nowMs();
    // A deadline may end a connection, which removes it from the set: walk a copy.
    const std::vector<HttpConnection *> all(connections_.begin(), connections_.end());
    for (HttpConnection *connection : all)
        if (connections_.count(connection))
            connection->checkDeadline(now);
}

} // namespace http
