#include "http_server.h"

#include "document_path.h"
#include "http_limits.h"
#include "port_text.h"

#include <QHostAddress>
#include <QTcpServer>
#include <QTcpSocket>

#include <algorithm>
#include <cstdlib>
#include <vector>

namespace http {
namespace {

int idleTimeoutFromEnvironment() {
    const QByteArray text = qgetenv("VOSTREL_IDLE_TIMEOUT_MS");
    bool ok = false;
    const int value = text.toInt(&ok);
    return ok && value > 0 ? value : kDefaultIdleTimeoutMs;
}

// Accepted sockets are unbuffered: an answer goes to the kernel in the write call itself,
// without arming and disarming a write notifier for every answer, and unread input stays in
// the kernel's bounded socket buffer instead of ours.
class UnbufferedListener : public QTcpServer {
public:
    using QTcpServer::QTcpServer;

protected:
    void incomingConnection(qintptr descriptor) override {
        auto *socket = new QTcpSocket(this);
        socket->setSocketDescriptor(descriptor, QAbstractSocket::ConnectedState,
                                    QIODevice::ReadWrite | QIODevice::Unbuffered);
        addPendingConnection(socket);
    }
};

} // namespace

HttpServer::HttpServer(QObject *parent)
    : QObject(parent), listener_(new UnbufferedListener(this)), idleTimeoutMs_(idleTimeoutFromEnvironment()) {
    clock_.start();
    connect(listener_, &QTcpServer::newConnection, this, [this] { acceptPending(); });
    connect(&sweepTimer_, &QTimer::timeout, this, [this] { sweep(); });
}

HttpServer::~HttpServer() {
    // The connections are children and go with the server; they must not call back.
    connections_.clear();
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
    listener_->setListenBacklogSize(1024);
    listener_->setMaxPendingConnections(1024);
    if (!listener_->listen(address, *port)) {
        *error = listener_->errorString();
        return false;
    }
    canonicalDocDir_ = canonicalDirectory(docDir_);
    sweepTimer_.start(std::clamp(idleTimeoutMs_ / 4, 50, 1000));
    return true;
}

quint16 HttpServer::listeningPort() const { return listener_->serverPort(); }

QByteArray HttpServer::canonicalDocDir() {
    // A directory that did not exist at start may have been created since.
    if (canonicalDocDir_.isEmpty())
        canonicalDocDir_ = canonicalDirectory(docDir_);
    return canonicalDocDir_;
}

void HttpServer::acceptPending() {
    while (QTcpSocket *socket = listener_->nextPendingConnection()) {
        HttpConnection *connection = connectionClass_ ? connectionClass_(socket, *this)
                                                      : new HttpConnection(socket, *this);
        connections_.insert(connection);
    }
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
