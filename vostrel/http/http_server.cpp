#include "http_server.h"

#include "document_path.h"
#include "http_limits.h"
#include "port_text.h"

#include <QHostAddress>
#include <QTcpServer>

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

// Hands every accepted descriptor straight to the server: connections drive their descriptors
// themselves (TcpStream), with no socket object and no pending queue in between.
class DescriptorListener : public QTcpServer {
public:
    DescriptorListener(std::function<void(qintptr)> accepted, QObject *parent)
        : QTcpServer(parent), accepted_(std::move(accepted)) {}

protected:
    void incomingConnection(qintptr descriptor) override { accepted_(descriptor); }

private:
    std::function<void(qintptr)> accepted_;
};

} // namespace

HttpServer::HttpServer(QObject *parent)
    : QObject(parent), listener_(new DescriptorListener([this](qintptr descriptor) { accept(descriptor); }, this)),
      idleTimeoutMs_(idleTimeoutFromEnvironment()) {
    clock_.start();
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

void HttpServer::accept(qintptr descriptor) {
    HttpConnection *connection = connectionClass_ ? connectionClass_(descriptor, *this)
                                                  : new HttpConnection(descriptor, *this);
    connections_.insert(connection);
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
