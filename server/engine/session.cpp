/*
 * Turns the bytes of one client's socket into message signals and sends queued frames with a pause
 * between them. Incoming data goes through the reader, and a timer takes a report that stops
 * arriving halfway. Outgoing frames wait in a queue that sendQueued empties one by one. Every
 * ending leads to onDisconnected, which emits closed once, after the last messages.
 */
#include "session.h"

#include "frame.h"
#include "peer_address.h"

namespace tavrin::server {

Session::Session(QTcpSocket *socket, const wire::ScrambleParams &params, const KeepAlive &keepAlive, QObject *parent)
    : QObject(parent), socket_(socket), reader_(params),
      peer_(peerAddressAndPort(*socket)) {
    socket_->setParent(this);
    socket_->setSocketOption(QAbstractSocket::LowDelayOption, 1);
    wire::EnableKeepAlive(socket_->socketDescriptor(), keepAlive);
    gapTimer_.setSingleShot(true);
    reportTimer_.setSingleShot(true);
    reportTimer_.setInterval(kUnfinishedReportMs);
    connect(&gapTimer_, &QTimer::timeout, this, &Session::sendQueued);
    connect(&reportTimer_, &QTimer::timeout, this, &Session::takeUnfinishedReports);
    connect(socket_, &QTcpSocket::readyRead, this, &Session::readAvailable);
    connect(socket_, &QTcpSocket::disconnected, this, &Session::onDisconnected);
    // A close by the peer is left to the disconnected signal, so data still buffered can be read;
    // other errors drop the socket at once.
    connect(socket_, &QTcpSocket::errorOccurred, this, [this](QAbstractSocket::SocketError error) {
        if (error != QAbstractSocket::RemoteHostClosedError)
            socket_->abort();
    });
}

void Session::readAvailable() {
    reader_.feed(socket_->readAll());
    deliverMessages();
    // A slot on received may have called abort(), after which the session is already closed.
    if (aborted_)
        return;
    if (reader_.overflowed()) {
        emit overflowed(this);
        abort();
        return;
    }
    if (reader_.hasUnfinishedReport())
        reportTimer_.start();
    else
        reportTimer_.stop();
}

void Session::deliverMessages() {
    while (!aborted_) {
        const auto message = reader_.next();
        if (!message)
            break;
        emit received(this, *message);
    }
}

void Session::takeUnfinishedReports() {
    // The messages behind a broken report are read on at once; another broken one may follow.
    while (const auto message = reader_.takeUnfinishedReport()) {
        emit received(this, *message);
        deliverMessages();
    }
    if (!closed_ && reader_.hasUnfinishedReport())
        reportTimer_.start();
}

void Session::send(int command, const QByteArray &payload) {
    if (closed_)
        return;
    outbox_.enqueue(wire::BuildFrame(command, payload));
    // With the gap timer running, its timeout will send this frame in turn.
    if (!gapTimer_.isActive())
        sendQueued();
}

void Session::sendQueued() {
    if (closed_ || outbox_.isEmpty())
        return;
    // The timer is idle once the queue has run empty, so the time since the last write is checked
    // too: 5 ms after it, the frame waits another 15.
    if (sinceLastSend_.isValid() && sinceLastSend_.elapsed() < kMessageGapMs) {
        gapTimer_.start(kMessageGapMs - static_cast<int>(sinceLastSend_.elapsed()));
        return;
    }
    socket_->write(outbox_.dequeue());
    socket_->flush(); // out now, not after whatever else this turn of the event loop does
    sinceLastSend_.start();
    if (!outbox_.isEmpty())
        gapTimer_.start(kMessageGapMs);
    else if (closeWhenSent_)
        socket_->disconnectFromHost();
}

void Session::closeAfterSending() {
    closeWhenSent_ = true;
    // With frames still queued, sendQueued disconnects after writing the last one.
    if (outbox_.isEmpty() && !closed_)
        socket_->disconnectFromHost();
}

void Session::abort() {
    // Set before the socket is dropped, because that can call onDisconnected at once, which would
    // otherwise read the remaining data. The direct call below covers a socket that emits no
    // disconnected signal; a second pass returns at closed_.
    aborted_ = true;
    socket_->abort();
    onDisconnected();
}

void Session::onDisconnected() {
    if (closed_)
        return;
    // Set before the last messages are delivered, so that replies to them are discarded by send().
    closed_ = true;
    gapTimer_.stop();
    reportTimer_.stop();
    if (!aborted_) {
        reader_.feed(socket_->readAll());
        deliverMessages();
    }
    // A report cut off by the disconnection is still a result: it is kept, flagged if broken.
    takeUnfinishedReports();
    emit closed(this);
}

} // namespace tavrin::server
