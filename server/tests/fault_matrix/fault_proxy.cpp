/*
 * Relays TCP bytes between each accepted client socket and a twin connection to the server, and
 * lets a tap rule on what passes. accept() builds a Pair per client; its sockets' signals lead to
 * pass(), which asks the tap, and then to write(), which records and forwards. inject() enters at
 * write(), so injected bytes are recorded without the tap seeing them. Pairs stay in pairs_ after
 * their sockets close, which keeps their traffic readable. The server's ports are read when a
 * client is accepted, so followServer() has to come before the first one.
 */
#include "fault_proxy.h"

#include "frame_reader.h"
#include "wire_constants.h"

#include <QTcpSocket>

namespace fault {

// One connection from the client and its twin to the server.
class FaultProxy::Pair : public QObject {
public:
    Pair(FaultProxy &proxy, Channel channel, QTcpSocket *client, quint16 upstreamPort)
        : proxy_(proxy), client_(client) {
        conversation.channel = channel;
        // The listener owns the accepted socket until here; from now on it lives and dies with its
        // pair.
        client_->setParent(this);
        for (QTcpSocket *socket : {client_, &upstream_})
            socket->setSocketOption(QAbstractSocket::LowDelayOption, 1);
        connect(client_, &QTcpSocket::readyRead, this, [this] { pass(Toward::Server, client_->readAll()); });
        connect(&upstream_, &QTcpSocket::readyRead, this, [this] { pass(Toward::Client, upstream_.readAll()); });
        // These bytes were recorded when they were queued, so they go straight to the socket;
        // write() would record them twice.
        connect(&upstream_, &QTcpSocket::connected, this, [this] {
            upstream_.write(pendingToServer_);
            pendingToServer_.clear();
        });
        // A side that closes takes the other with it, after what is already on its way.
        connect(client_, &QTcpSocket::disconnected, this, [this] { closeGracefully(upstream_); });
        connect(&upstream_, &QTcpSocket::disconnected, this, [this] { closeGracefully(*client_); });
        // Covers a connection that never came up; once connected, the disconnected handler above
        // closes the client instead.
        connect(&upstream_, &QTcpSocket::errorOccurred, this, [this] {
            if (upstream_.state() != QAbstractSocket::ConnectedState)
                client_->abort(); // the server is not there
        });
        upstream_.connectToHost(QHostAddress::LocalHost, upstreamPort);
    }

    bool up() const {
        return client_->state() == QAbstractSocket::ConnectedState &&
               upstream_.state() == QAbstractSocket::ConnectedState;
    }

    // Aborting the client runs its disconnected handler at once, which begins a graceful close
    // upstream; the second abort cuts that short and discards unsent bytes.
    void abort() {
        pendingToServer_.clear();
        client_->abort();
        upstream_.abort();
    }

    // Bytes for a client that is gone are neither sent nor recorded, while bytes for the server
    // are recorded even if they must wait for the connection.
    void write(Toward toward, const QByteArray &bytes) {
        if (toward == Toward::Client) {
            if (client_->state() != QAbstractSocket::ConnectedState)
                return;
            conversation.toClient += bytes;
            client_->write(bytes);
            client_->flush();
            return;
        }
        conversation.toServer += bytes;
        if (upstream_.state() == QAbstractSocket::ConnectedState) {
            upstream_.write(bytes);
            upstream_.flush();
        } else {
            pendingToServer_ += bytes;
        }
    }

    Conversation conversation;

private:
    void pass(Toward toward, const QByteArray &chunk) {
        if (chunk.isEmpty())
            return;
        const Verdict verdict = proxy_.tap_ ? proxy_.tap_(conversation.channel, toward, chunk, conversation) : Verdict{};
        if (verdict.drop) {
            // This also aborts the pair whose handler is running, which works because no pair is
            // deleted here. The chunk itself is left out of the conversation.
            proxy_.dropAll();
            return;
        }
        write(toward, verdict.prefix + chunk);
    }

    // disconnectFromHost() sends buffered bytes before closing; abort() ends a connection attempt
    // still under way.
    static void closeGracefully(QTcpSocket &socket) {
        if (socket.state() == QAbstractSocket::ConnectedState)
            socket.disconnectFromHost();
        else
            socket.abort();
    }

    FaultProxy &proxy_;
    QTcpSocket *client_;
    QTcpSocket upstream_;
    QByteArray pendingToServer_; // what the client said before the server's side was up
};

FaultProxy::FaultProxy() {
    for (Channel channel : {Channel::Control, Channel::Transfer})
        connect(&listeners_[int(channel)], &QTcpServer::newConnection, this, [this, channel] { accept(channel); });
}

FaultProxy::~FaultProxy() {
    for (const auto &pair : pairs_)
        pair->abort();
}

bool FaultProxy::listen(QString *error) {
    for (int i = 0; i < 2; ++i) {
        if (!listeners_[i].listen(QHostAddress::LocalHost, listenPorts_[i])) {
            *error = listeners_[i].errorString();
            return false;
        }
        // The first call passes port 0 and the system picks a free one; keeping it lets
        // setRefusing(false) return to the same port.
        listenPorts_[i] = listeners_[i].serverPort();
    }
    return true;
}

quint16 FaultProxy::port(Channel channel) const { return listenPorts_[int(channel)]; }

void FaultProxy::followServer(quint16 controlPort, quint16 transferPort) {
    upstreamPorts_[int(Channel::Control)] = controlPort;
    upstreamPorts_[int(Channel::Transfer)] = transferPort;
}

void FaultProxy::dropAll() {
    for (const auto &pair : pairs_)
        pair->abort();
}

void FaultProxy::setRefusing(bool refusing) {
    for (int i = 0; i < 2; ++i) {
        // Closing a listener leaves accepted connections up; cutting those takes dropAll().
        if (refusing)
            listeners_[i].close();
        else if (!listeners_[i].isListening())
            listeners_[i].listen(QHostAddress::LocalHost, listenPorts_[i]); // the port the client knows
    }
}

bool FaultProxy::inject(Toward toward, const QByteArray &bytes) {
    Pair *pair = newestLiveControl();
    if (!pair)
        return false;
    pair->write(toward, bytes);
    return true;
}

bool FaultProxy::controlLive() const { return newestLiveControl() != nullptr; }

std::optional<Conversation> FaultProxy::liveControl() const {
    if (const Pair *pair = newestLiveControl())
        return pair->conversation;
    return std::nullopt;
}

QList<Conversation> FaultProxy::conversations(Channel channel) const {
    QList<Conversation> found;
    for (const auto &pair : pairs_)
        if (pair->conversation.channel == channel)
            found << pair->conversation;
    return found;
}

void FaultProxy::accept(Channel channel) {
    // One newConnection signal may stand for several waiting clients.
    while (QTcpSocket *client = listeners_[int(channel)].nextPendingConnection())
        pairs_.push_back(std::make_unique<Pair>(*this, channel, client, upstreamPorts_[int(channel)]));
}

FaultProxy::Pair *FaultProxy::newestLiveControl() const {
    // Pairs are appended as they arrive, so searching from the back finds the latest reconnection
    // first.
    for (auto it = pairs_.rbegin(); it != pairs_.rend(); ++it)
        if ((*it)->conversation.channel == Channel::Control && (*it)->up())
            return it->get();
    return nullptr;
}

bool opensCommand(const QByteArray &chunk, int command) {
    // The mark and separator pin the whole number: looking for 3 matches neither 31 nor 13. The
    // opening must lie within this one chunk.
    return chunk.contains(wire::kFrameMark + QByteArray::number(command) + wire::kFieldSeparator);
}

QList<QByteArray> messagesToClient(const QByteArray &stream) {
    wire::FrameReader reader;
    reader.feed(stream);
    QList<QByteArray> messages;
    while (const auto message = reader.next())
        messages << *message;
    return messages;
}

QList<tavrin::server::ControlMessage> messagesToServer(const QByteArray &stream) {
    tavrin::server::ControlReader reader({}, stream.size() + 1);
    reader.feed(stream);
    QList<tavrin::server::ControlMessage> messages;
    while (const auto message = reader.next())
        messages << *message;
    // Asked only after next() runs dry, so a report cut off by the stream's end comes last.
    if (const auto cut = reader.takeUnfinishedReport())
        messages << *cut;
    return messages;
}

} // namespace fault
