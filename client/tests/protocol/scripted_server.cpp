/*
 * Plays the server's side of a contest session over two loopback listeners and notes departures
 * from the script in `problems` instead of stopping. The script is a list with one cursor,
 * `step_`: advance() runs steps until it meets an expectation, and controlReadable() matches a
 * client message against it, moves the cursor and calls advance() again. A send in pieces holds
 * the script through `sending_` until its last piece is out. The transfer channel runs beside the
 * script, driven by the client's markers and the text plan. It all hangs on signals and timers, so
 * a test has to keep the event loop turning.
 */
#include "scripted_server.h"

#include "wire_constants.h"

#include <QHostAddress>
#include <QTimer>

namespace tavrin::test {
namespace {

QString hex(const QByteArray &bytes) { return QString::fromLatin1(bytes.toHex(' ')); }

} // namespace

// Port 0 lets the system pick a free port for each listener; controlPort() and transferPort() give
// the ports it chose.
ScriptedServer::ScriptedServer() {
    control_.listen(QHostAddress::LocalHost, 0);
    transfer_.listen(QHostAddress::LocalHost, 0);
    connect(&control_, &QTcpServer::newConnection, this, &ScriptedServer::controlConnected);
    connect(&transfer_, &QTcpServer::newConnection, this, &ScriptedServer::transferConnected);
}

ScriptedServer &ScriptedServer::add(Step step) {
    steps_ << std::move(step);
    return *this;
}

ScriptedServer &ScriptedServer::expect(const QByteArray &frame) { return add({Step::Expect, frame, {}, 0, {}}); }
ScriptedServer &ScriptedServer::expectReport(const QList<QByteArray> &fields) {
    // A fixed list is wrapped in a function, so controlReadable() has only one kind of report step
    // to evaluate.
    return expectReport([fields] { return fields; });
}
ScriptedServer &ScriptedServer::expectReport(std::function<QList<QByteArray>()> fields) {
    return add({Step::ExpectReport, {}, std::move(fields), 0, {}});
}
ScriptedServer &ScriptedServer::send(const QByteArray &bytes) { return add({Step::Send, bytes, {}, 0, {}}); }
ScriptedServer &ScriptedServer::sendInPieces(const QByteArray &bytes, int pieceSize) {
    return add({Step::Send, bytes, {}, pieceSize, {}});
}
ScriptedServer &ScriptedServer::dropControl() { return add({Step::Drop, {}, {}, 0, {}}); }
ScriptedServer &ScriptedServer::act(std::function<void()> action) {
    return add({Step::Act, {}, {}, 0, std::move(action)});
}

void ScriptedServer::controlConnected() {
    while (QTcpSocket *socket = control_.nextPendingConnection()) {
        // A client that connects again replaces the old socket. The fresh reader keeps half a
        // message from the old connection from running into the first message of the new one.
        if (controlSocket_)
            controlSocket_->deleteLater();
        controlSocket_ = socket;
        reader_ = ClientFrameReader();
        connect(socket, &QTcpSocket::readyRead, this, &ScriptedServer::controlReadable);
    }
    advance();
}

// Runs the steps that need no client message, up to the next expectation. Nothing here blocks:
// sends are written (or timed), actions are posted to the event loop.
void ScriptedServer::advance() {
    while (!sending_ && step_ < steps_.size()) {
        Step &step = steps_[step_];
        if (step.kind == Step::Expect || step.kind == Step::ExpectReport)
            return;
        if (step.kind != Step::Act && !controlSocket_)
            return; // sends wait for the client to connect
        // The cursor moves on before the step runs, because writeSlowly() may call advance()
        // itself and would otherwise meet the same step again.
        ++step_;
        switch (step.kind) {
        case Step::Send:
            if (step.pieceSize > 0)
                return writeSlowly(step.bytes, step.pieceSize);
            controlSocket_->write(step.bytes);
            break;
        case Step::Drop:
            controlSocket_->disconnectFromHost();
            break;
        case Step::Act:
            QTimer::singleShot(0, this, step.action);
            break;
        default:
            break;
        }
    }
}

// Writes one piece and books the rest for 5 ms later. Five bytes in pieces of 2 go out as 2, 2 and
// 1; the fourth call finds nothing left, clears `sending_` and takes the script up again. The
// flush pushes each piece out before the next one can join it in the socket's buffer.
void ScriptedServer::writeSlowly(QByteArray bytes, int pieceSize) {
    if (bytes.isEmpty() || !controlSocket_) {
        sending_ = false;
        return advance();
    }
    sending_ = true;
    controlSocket_->write(bytes.left(pieceSize));
    controlSocket_->flush();
    QTimer::singleShot(5, this, [this, rest = bytes.mid(pieceSize), pieceSize] { writeSlowly(rest, pieceSize); });
}

void ScriptedServer::controlReadable() {
    auto *socket = qobject_cast<QTcpSocket *>(sender());
    if (socket != controlSocket_)
        return;
    reader_.feed(socket->readAll());
    while (auto frame = reader_.next()) {
        received << *frame;
        // A message that meets no expectation is noted and leaves the cursor alone. A wrong
        // message, further down, still uses up its expectation, so the script can go on.
        if (step_ >= steps_.size() ||
            (steps_[step_].kind != Step::Expect && steps_[step_].kind != Step::ExpectReport)) {
            problems << "unexpected message " + hex(frame->raw);
            continue;
        }
        // The cursor is already past the step when a problem is written, so step numbers in the
        // messages count from 1.
        const Step &step = steps_[step_++];
        if (step.kind == Step::Expect && frame->raw != step.bytes)
            problems << QString("step %1: expected %2, got %3").arg(step_).arg(hex(step.bytes), hex(frame->raw));
        if (step.kind == Step::ExpectReport) {
            const QList<QByteArray> expected = step.fields();
            if (frame->command != wire::ResultReport || frame->report != expected)
                problems << QString("step %1: report fields [%2], expected [%3], raw %4")
                                .arg(step_)
                                .arg(QString::fromLatin1(frame->report.join(" | ")),
                                     QString::fromLatin1(expected.join(" | ")), hex(frame->raw));
        }
        // Called after each message, not after the whole read: when two messages arrive together,
        // the second must find the steps between them already run.
        advance();
    }
    if (!reader_.garbage.isEmpty())
        problems << "bytes outside any message: " + hex(reader_.garbage);
    for (const QByteArray &bad : reader_.malformed)
        problems << "report not framed as documented: " + hex(bad);
    reader_.garbage.clear();
    reader_.malformed.clear();
}

void ScriptedServer::transferConnected() {
    while (QTcpSocket *socket = transfer_.nextPendingConnection()) {
        ++transferConnections;
        if (transferSocket_)
            transferSocket_->deleteLater();
        transferSocket_ = socket;
        transferBuffer_.clear();
        connect(socket, &QTcpSocket::readyRead, this, &ScriptedServer::transferReadable);
    }
}

// Stop and wait: the request starts the text, every acknowledgement brings the next piece.
void ScriptedServer::transferReadable() {
    auto *socket = qobject_cast<QTcpSocket *>(sender());
    if (socket != transferSocket_)
        return;
    const QByteArray bytes = socket->readAll();
    transferReceived += bytes;
    transferBuffer_ += bytes;
    // Markers are three bytes long; one or two bytes left over stay in the buffer until the next
    // read completes them.
    while (transferBuffer_.size() >= 3) {
        const QByteArray marker = transferBuffer_.left(3);
        transferBuffer_.remove(0, 3);
        if (marker == wire::kTransferRequest) {
            if (plan_.silent)
                continue;
            textSent_ = 0;
            piecesSent_ = 0;
            textDone_ = false;
            // After a probe the first piece is not sent here: the client's acknowledgement of the
            // probe brings it.
            if (plan_.probeFirst) {
                socket->write(wire::kTransferProbe);
                continue;
            }
            sendPiece();
        } else if (marker == wire::kTransferAck) {
            sendPiece();
        } else {
            problems << "unknown transfer marker " + hex(marker);
        }
    }
}

void ScriptedServer::sendPiece() {
    if (!transferSocket_ || textDone_)
        return;
    // The default of -1 never matches, since the count starts at 0. A value of 0 closes before any
    // text, 2 closes in place of the third piece.
    if (piecesSent_ == plan_.dropAfterPieces) {
        transferSocket_->disconnectFromHost();
        textDone_ = true;
        return;
    }
    // A text of 1000 bytes in pieces of 400 goes out as 400, 400 and 200. The end marker then
    // follows alone on the next acknowledgement, or in the same write as the 200 with
    // `endBehindLastPiece`. An empty text is answered by the end marker at once.
    QByteArray piece = plan_.text.mid(textSent_, plan_.pieceSize);
    textSent_ += piece.size();
    const bool last = textSent_ >= plan_.text.size();
    if (!piece.isEmpty())
        ++piecesSent_;
    if (piece.isEmpty() || (last && plan_.endBehindLastPiece)) {
        piece += wire::kTransferEnd;
        textDone_ = true;
    }
    transferSocket_->write(piece);
}

} // namespace tavrin::test
