/*
 * Fetches one text over its own TCP connection: open connects, requestText asks, handleRead passes
 * each read through the parser into stream_, and takeText hands the result over. receiving_ is
 * true only while a request is unfinished, and stream_ then holds a value, so handleRead appends
 * without checking. open has to come before requestText, but the connection need not be up yet.
 */
#include "transfer_channel.h"

#include "wire_constants.h"

namespace tavrin {

TransferChannel::TransferChannel(quint16 port, QObject *parent) : QObject(parent), socket_(this), port_(port) {
    connect(&socket_, &QTcpSocket::readyRead, this, &TransferChannel::ClientSocket2Read);
    connect(&socket_, &QTcpSocket::errorOccurred, this, &TransferChannel::ClientSocket2Error);
    connect(&socket_, &QTcpSocket::disconnected, this, &TransferChannel::ClientSocket2Error);
    connect(&socket_, &QTcpSocket::connected, this, &TransferChannel::sendPendingRequest);
}

TransferChannel::~TransferChannel() {
    // abort can emit disconnected, which would run ClientSocket2Error during destruction.
    disconnect(&socket_, nullptr, this, nullptr);
    socket_.abort();
}

void TransferChannel::open(const QString &host) {
    close();
    socket_.connectToHost(host, port_);
}

void TransferChannel::requestText() {
    stream_ = QByteArray();
    parser_.reset();
    receiving_ = true;
    switch (socket_.state()) {
    case QAbstractSocket::ConnectedState:
        socket_.write(wire::kTransferRequest);
        break;
    case QAbstractSocket::HostLookupState:
    case QAbstractSocket::ConnectingState:
        requestPending_ = true;
        break;
    default:
        // Unconnected or closing: failed is emitted before requestText returns.
        fail();
    }
}

void TransferChannel::sendPendingRequest() {
    if (requestPending_) {
        requestPending_ = false;
        socket_.write(wire::kTransferRequest);
    }
}

std::optional<QByteArray> TransferChannel::takeText() {
    if (!stream_)
        return std::nullopt;
    QByteArray text = *stream_ + parser_.flush();
    stream_.reset();
    receiving_ = false;
    return text;
}

void TransferChannel::close() {
    requestPending_ = false;
    receiving_ = false;
    stream_.reset();
    parser_.reset();
    socket_.abort();
}

// With 2000 bytes pending it reads 1025, then 975.
void TransferChannel::ClientSocket2Read() {
    // One read per 1025 bytes, each acknowledged on its own, as a stop-and-wait server expects.
    while (socket_.bytesAvailable() > 0 && socket_.isOpen())
        handleRead(socket_.read(kReadSize));
}

void TransferChannel::handleRead(const QByteArray &read) {
    emit activity();
    if (!receiving_)
        return; // no stream to put it in: nothing was asked for
    const TransferRead piece = parser_.feed(read);
    stream_->append(piece.text);
    if (!piece.ended) {
        socket_.write(wire::kTransferAck);
        return;
    }
    // Cleared before disconnecting, so that ClientSocket2Error does not take the wanted close for
    // a failure.
    receiving_ = false;
    socket_.disconnectFromHost();
    emit ended();
}

void TransferChannel::ClientSocket2Error() {
    // A server that closes right after its last bytes: take them before judging the loss.
    if (socket_.bytesAvailable() > 0)
        ClientSocket2Read();
    if (receiving_)
        fail();
}

// The flags fall before abort, so its disconnected signal cannot report the failure twice. stream_
// stays, and takeText can still return the part that arrived.
void TransferChannel::fail() {
    requestPending_ = false;
    receiving_ = false;
    socket_.abort();
    emit failed();
}

} // namespace tavrin
