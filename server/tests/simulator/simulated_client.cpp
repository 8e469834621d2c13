/*
 * Plays the contestant's side of the protocol on two sockets, one for control frames and one for
 * the text download. Each answer from the server triggers the next request: version, identity,
 * text, settings, text check, and then the start notice that makes the client ready. handle()
 * advances this exchange, while onTransferData() collects the text and reports its arrival on the
 * control channel. submit() sends the scrambled result, and the confirmation that comes back
 * closes the control connection.
 */
#include "simulated_client.h"

#include "frame.h"
#include "wire_constants.h"

namespace tavrin::sim {

SimulatedClient::SimulatedClient(QString host, quint16 controlPort, quint16 transferPort, Identity identity,
                                 QObject *parent)
    : QObject(parent), host_(std::move(host)), controlPort_(controlPort), transferPort_(transferPort),
      identity_(std::move(identity)) {
    connect(&control_, &QTcpSocket::connected, this, [this] { sendFrame(wire::VersionCheck, wire::kClientVersion); });
    connect(&control_, &QTcpSocket::readyRead, this, &SimulatedClient::onControlData);
    connect(&control_, &QTcpSocket::disconnected, this, &SimulatedClient::closed);
    connect(&transfer_, &QTcpSocket::readyRead, this, &SimulatedClient::onTransferData);
}

void SimulatedClient::start() {
    transfer_.connectToHost(host_, transferPort_);
    control_.connectToHost(host_, controlPort_);
}

// Every field is followed by a separator, the last one included, so the report ends with one.
QByteArray SimulatedClient::plainReport(const Identity &identity, const Score &score, int characters) {
    const QByteArray sep = wire::kFieldSeparator;
    return identity.number + sep + identity.name + sep + QByteArray::number(score.seconds) + sep +
           QByteArray::number(score.right) + sep + QByteArray::number(score.wrong) + sep +
           QByteArray::number(characters) + sep + identity.className + sep;
}

void SimulatedClient::submit() {
    // Started before scrambling and sending, so the latency covers both as well as the server's
    // answer.
    submitTimer_.start();
    // The character count is the byte length of the downloaded text, and 0 if none has arrived.
    sendFrame(wire::ResultReport, wire::Scramble(plainReport(identity_, score_, text_.size()), scramble_));
}

void SimulatedClient::sendControl(const QByteArray &bytes) {
    control_.write(bytes);
    // Hands the bytes to the system now instead of on return to the event loop, so pieces passed
    // in separate calls are not simply gathered in Qt's buffer.
    control_.flush();
}

void SimulatedClient::disconnectFromServer() {
    // abort() drops unsent data and closes at once, whereas disconnectFromHost() would first write
    // what is pending.
    control_.abort();
    transfer_.abort();
}

void SimulatedClient::sendFrame(int command, const QByteArray &payload) {
    sendControl(wire::BuildFrame(command, payload));
}

QByteArray SimulatedClient::localAddress() const { return control_.localAddress().toString().toLatin1(); }

void SimulatedClient::onControlData() {
    reader_.feed(control_.readAll());
    // One read may bring several frames, so the loop runs until the reader has no more to give.
    while (const auto frame = reader_.next())
        handle(*frame);
}

void SimulatedClient::onTransferData() {
    transferBuffer_ += transfer_.readAll();
    // The whole buffer is searched, not just the new bytes, because the end mark may be split
    // between two reads. Each read that leaves it incomplete is acknowledged.
    const qsizetype end = transferBuffer_.indexOf(wire::kTransferEnd);
    if (end < 0) {
        transfer_.write(wire::kTransferAck);
        return;
    }
    text_ = transferBuffer_.left(end);
    transferBuffer_.clear();
    transfer_.disconnectFromHost();
    sendFrame(wire::EchoCount, "0");
}

void SimulatedClient::handle(const QByteArray &frame) {
    frames_.append(frame);
    const QByteArray field1 = wire::FrameField(frame, 1);
    switch (wire::FrameCommand(frame)) {
    case wire::VersionCheck:
        if (field1 == "1")
            sendFrame(wire::Identify, identity_.number + wire::kFieldSeparator + identity_.name +
                                          wire::kFieldSeparator + identity_.className);
        else
            emit refused();
        break;
    case wire::Identify:
        // Leftover bytes would otherwise become the beginning of the new text.
        transferBuffer_.clear();
        transfer_.write(wire::kTransferRequest);
        break;
    case wire::TextComplete:
        sendFrame(wire::ContestSettings, localAddress());
        break;
    case wire::ContestSettings:
        contestSeconds_ = field1.toInt();
        sendFrame(wire::TextCheck, localAddress());
        break;
    case wire::TextCheck:
        // The server's count must equal the bytes held: 1200 against 1199 leaves the client not
        // ready, and no start notice goes out.
        ready_ = field1.toInt() == text_.size();
        if (ready_) {
            sendFrame(wire::StartNotice, localAddress());
            emit ready();
        }
        break;
    case wire::ForceSubmit:
        submit();
        break;
    case wire::LoginRefused:
        refusal_ = field1;
        emit refused();
        break;
    case wire::RestartOrder:
        restartOrdered_ = true;
        disconnectFromServer();
        break;
    case wire::ResultReport:
        // Without an earlier submit() the timer was never started, and -1 marks that no latency
        // was measured.
        latencyNs_ = submitTimer_.isValid() ? submitTimer_.nsecsElapsed() : -1;
        confirmation_ = field1;
        control_.disconnectFromHost(); // the exchange is over, as for the real client
        emit confirmed();
        break;
    case wire::LockClient:
        // A repeated lock is acknowledged only once until an unlock clears the flag; every unlock
        // is acknowledged.
        if (!locked_) {
            locked_ = true;
            sendFrame(wire::LockClient, identity_.number);
        }
        break;
    case wire::UnlockClient:
        locked_ = false;
        sendFrame(wire::UnlockClient, identity_.number);
        break;
    case wire::HintOn:
    case wire::HintOff:
        // Both hint commands share this branch, so the frame's own command sets the state and is
        // echoed back.
        hints_ = wire::FrameCommand(frame) == wire::HintOn;
        sendFrame(wire::FrameCommand(frame), identity_.number);
        break;
    default:
        break;
    }
}

} // namespace tavrin::sim
