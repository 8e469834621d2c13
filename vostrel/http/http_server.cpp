#include "http_server.h"

#include "document_path.h"
#include "http_limits.h"
#include "port_text.h"

#include "accept_gate.h"
#include "listening_socket.h"

#include <QHostAddress>

#include <algorithm>
#include <cerrno>
#include <cstring>
#include <netinet/in.h>
#include <netinet/tcp.h>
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

} // namespace

HttpServer::HttpServer(QObject *parent) : QObject(parent), idleTimeoutMs_(idleTimeoutFromEnvironment()) {
    clock_.start();
    connect(&sweepTimer_, &QTimer::timeout, this, [this] { sweep(); });
    socketPoller_.afterTurn = [this] { answerAwaited(); };
    socketPoller_.afterWake = [this] { deleteEnded(); };
}

HttpServer::~HttpServer() {
    // The connections go first, while the poller they are watched by is still here; they must
    // not call back. Those already finished have let go of the poller.
    const std::vector<HttpConnection *> live(connections_.begin(), connections_.end());
    connections_.clear();
    awaitingCheck_.clear();
    for (HttpConnection *connection : live)
        delete connection;
    deleteEnded();
    if (listenDescriptor_ >= 0) {
        socketPoller_.forget(listenDescriptor_);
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
    // pending queue in between.
    listenDescriptor_ = tavrin::listening::listenOn(address, *port, &listeningPort_, error);
    if (listenDescriptor_ < 0)
        return false;
    // Accepted sockets inherit these, with no call per connection: small answers leave at once,
    // and a file answer is handed to the kernel as it leaves rather than piled up unsent, which
    // the client's acknowledgements would then have to send (on loopback, in the client's time).
    const int on = 1;
    ::setsockopt(listenDescriptor_, IPPROTO_TCP, TCP_NODELAY, &on, sizeof on);
    const int lowat = int(kUnsentLimit);
    ::setsockopt(listenDescriptor_, IPPROTO_TCP, TCP_NOTSENT_LOWAT, &lowat, sizeof lowat);
    acceptGate_ = std::make_unique<tavrin::listening::AcceptGate>(
        listenDescriptor_,
        tavrin::listening::AcceptGate::Events{
            [this](int descriptor) { accept(descriptor); },
            [this](bool watching) { socketPoller_.setInterest(listenDescriptor_, watching, false); },
            [](const QString &reason) {
                qWarning("web server: cannot accept more connections for now (%s); trying again every %d ms, "
                         "waiting clients stay queued",
                         qPrintable(reason), tavrin::listening::AcceptGate::kPauseMs);
            },
            [] { qInfo("web server: the connections that waited are all accepted"); },
        });
    socketPoller_.watch(listenDescriptor_, this, true, false);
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

void HttpServer::socketReadable() { acceptGate_->acceptWaiting(); }

void HttpServer::accept(int descriptor) {
    // A connection whose first request is served and closed at once never enters the epoll set.
    const SocketPoller::Hold hold(socketPoller_, descriptor);
    HttpConnection *connection = connectionClass_ ? connectionClass_(descriptor, *this)
                                                  : new HttpConnection(descriptor, *this);
    connections_.insert(connection);
    connection->start();
}

void HttpServer::connectionEnded(HttpConnection *connection) {
    connections_.erase(connection);
    // Ended within a wake of the poller: deleted when the wake is over, with no posted event
    // (and no wake of the loop) each. Ended elsewhere (the sweep, a queued body delivery, a
    // handler answering later): the event loop deletes it once control is back there.
    if (socketPoller_.dispatching())
        ended_.push_back(connection);
    else
        connection->deleteLater();
}

bool HttpServer::awaitCheck(HttpConnection *connection) {
    if (!socketPoller_.dispatching() || answeringAwaited_)
        return false;
    awaitingCheck_.push_back(connection);
    return true;
}

void HttpServer::cancelAwaitedCheck(HttpConnection *connection) {
    awaitingCheck_.erase(std::remove(awaitingCheck_.begin(), awaitingCheck_.end(), connection), awaitingCheck_.end());
}

void HttpServer::answerAwaited() {
    // Requests read while these are answered (pipelined ones, or read after an answer) are
    // checked at once: a check made now is later than their reads too.
    answeringAwaited_ = true;
    std::vector<HttpConnection *> awaiting;
    awaiting.swap(awaitingCheck_);
    for (HttpConnection *connection : awaiting)
        connection->answerChecked();
    answeringAwaited_ = false;
}

void HttpServer::deleteEnded() {
    // A deleted connection's own end may add to the list: take it first.
    std::vector<HttpConnection *> ended;
    ended.swap(ended_);
    for (HttpConnection *connection : ended)
        delete connection;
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
