#include "control_channel.h"

#include "keep_alive.h"

#include <QHostAddress>

#include <algorithm>

namespace tavrin {

ControlChannel::ControlChannel(ContestClient &client, const ChannelSettings &settings, QObject *parent)
    : QObject(parent), settings_(settings), socket_(this), transfer_(settings.transferPort, this),
      dispatcher_(client, *this, transfer_), watchdog_(this), reconnectTimer_(this) {
    watchdog_.setSingleShot(true);
    reconnectTimer_.setSingleShot(true);
    connect(&reconnectTimer_, &QTimer::timeout, this, &ControlChannel::reconnect);
    connect(&watchdog_, &QTimer::timeout, this, &ControlChannel::serverTimedOut);
    connect(&socket_, &QTcpSocket::connected, this, &ControlChannel::ClientSocket1Connect);
    connect(&socket_, &QTcpSocket::readyRead, this, &ControlChannel::ClientSocket1Read);
    connect(&socket_, &QTcpSocket::errorOccurred, this, &ControlChannel::ClientSocket1Error);
    connect(&socket_, &QTcpSocket::disconnected, this, &ControlChannel::ClientSocket1Error);
    connect(&transfer_, &TransferChannel::activity, this, &ControlChannel::transferActivity);
    connect(&transfer_, &TransferChannel::ended, this, [this] { dispatcher_.transferEnded(); });
    // Queued: the failure opens a message box, which must not run inside the socket's own signal.
    connect(
        &transfer_, &TransferChannel::failed, this, [this] { dispatcher_.transferFailed(); }, Qt::QueuedConnection);
}

// The sockets are members: their farewell signals must not reach a half-destroyed channel.
ControlChannel::~ControlChannel() {
    closedByClient_ = true;
    disconnect(&socket_, nullptr, this, nullptr);
    socket_.abort();
}

void ControlChannel::open(const QString &host) {
    closedByClient_ = true; // the old connection's farewell is not an error
    stopReconnecting();
    host_ = host;
    socket_.abort();
    reader_.clear();
    lossPending_ = false;
    closedByClient_ = false;
    dispatcher_.loginStarted();
    socket_.connectToHost(host, settings_.controlPort);
    transfer_.open(host);
    watchLogin(settings_.connectTimeoutMs);
}

bool ControlChannel::isConnected() const {
    return !closedByClient_ && socket_.state() == QAbstractSocket::ConnectedState;
}

void ControlChannel::close() {
    closedByClient_ = true;
    stopReconnecting();
    reader_.clear();
    lossPending_ = false;
    watchdog_.stop();
    if (socket_.state() == QAbstractSocket::ConnectedState)
        socket_.disconnectFromHost(); // what was sent still goes out
    else
        socket_.abort();
    dispatcher_.closedByClient();
}

void ControlChannel::send(const QByteArray &message) {
    if (isConnected())
        socket_.write(message);
}

void ControlChannel::sendResultReport(const QByteArray &message) { dispatcher_.resultReportSent(message); }

void ControlChannel::flush() {
    if (!isConnected())
        return;
    socket_.flush();
    if (socket_.bytesToWrite() > 0)
        socket_.waitForBytesWritten(1000);
}

QByteArray ControlChannel::localAddress() const {
    bool isIPv4 = false;
    const quint32 address = socket_.localAddress().toIPv4Address(&isIPv4);
    return isIPv4 ? QHostAddress(address).toString().toLatin1() : QByteArray();
}

void ControlChannel::ClientSocket1Connect() {
    // A server or network that vanishes without closing is noticed within half a minute, so the
    // client comes back instead of waiting for ever on a dead connection.
    wire::EnableKeepAlive(socket_.socketDescriptor());
    if (reconnecting_) {
        reconnecting_ = false;
        reconnectAttempt_ = 0;
    }
    watchLogin(settings_.replyTimeoutMs); // also ends a reconnection attempt's deadline
    dispatcher_.connected();
}

void ControlChannel::ClientSocket1Read() {
    if (closedByClient_)
        return;
    reader_.feed(socket_.readAll());
    watchLogin(settings_.replyTimeoutMs);
    scheduleDispatch();
}

void ControlChannel::ClientSocket1Error() {
    if (reconnecting_)
        return reconnectFailed();
    if (closedByClient_ || lossPending_)
        return;
    // Messages that came before the loss are handled first, then the loss.
    if (socket_.bytesAvailable() > 0)
        reader_.feed(socket_.readAll());
    lossPending_ = true;
    watchdog_.stop();
    scheduleDispatch();
}

// Handlers never run inside the socket's readyRead: a modal window opened by a handler would
// otherwise keep the socket from announcing later data. Every frame is taken from the buffer
// before it is handled, and another pass is queued first, so that the nested loop of a modal
// window goes on handling the frames behind it, in order, each once.
void ControlChannel::scheduleDispatch() {
    if (dispatchScheduled_)
        return;
    dispatchScheduled_ = true;
    QMetaObject::invokeMethod(this, &ControlChannel::dispatchPending, Qt::QueuedConnection);
}

void ControlChannel::dispatchPending() {
    dispatchScheduled_ = false;
    while (const auto frame = reader_.next()) {
        if (reader_.buffered() > 0 || lossPending_)
            scheduleDispatch();
        dispatcher_.handle(*frame);
    }
    if (lossPending_ && !closedByClient_) {
        lossPending_ = false;
        // Started first: the contest goes on, and the retries with it, while the message is open.
        if (dispatcher_.stage() == CommandDispatcher::Stage::Contest)
            scheduleReconnect();
        dispatcher_.connectionLost();
    }
}

void ControlChannel::scheduleReconnect() {
    const auto &delays = settings_.reconnectDelaysMs;
    if (delays.empty())
        return;
    reconnectTimer_.start(delays[std::min(reconnectAttempt_, delays.size() - 1)]);
    ++reconnectAttempt_;
}

void ControlChannel::reconnect() {
    if (closedByClient_ || dispatcher_.stage() != CommandDispatcher::Stage::Contest)
        return;
    reader_.clear();
    socket_.abort();
    reconnecting_ = true;
    socket_.connectToHost(host_, settings_.controlPort);
    // An unplugged cable answers nothing; the attempt ends like a refused one.
    watchdog_.start(settings_.connectTimeoutMs);
}

void ControlChannel::reconnectFailed() {
    reconnecting_ = false;
    watchdog_.stop();
    socket_.abort();
    scheduleReconnect();
}

void ControlChannel::stopReconnecting() {
    reconnectTimer_.stop();
    reconnectAttempt_ = 0;
    reconnecting_ = false;
}

void ControlChannel::serverTimedOut() {
    if (reconnecting_)
        return reconnectFailed();
    if (dispatcher_.stage() != CommandDispatcher::Stage::Login || closedByClient_)
        return;
    if (socket_.state() != QAbstractSocket::ConnectedState)
        dispatcher_.connectionLost(); // never connected: the connection error
    else
        dispatcher_.serverSilent();
}

void ControlChannel::transferActivity() { watchLogin(settings_.replyTimeoutMs); }

void ControlChannel::watchLogin(int timeoutMs) {
    if (dispatcher_.stage() == CommandDispatcher::Stage::Login)
        watchdog_.start(timeoutMs);
    else
        watchdog_.stop();
}

} // namespace tavrin
