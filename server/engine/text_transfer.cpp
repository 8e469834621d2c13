/*
 * Serves a text to each connected client in pieces, paced by the client's own markers. Each
 * accepted socket gets a Download record, captured by its readyRead handler, which cuts the
 * incoming bytes into markers and answers with the next piece or the end marker. Progress lives in
 * that record alone, so one client's position does not affect another's.
 */
#include "text_transfer.h"

#include "peer_address.h"
#include "wire_constants.h"

#include <QTcpSocket>

namespace tavrin::server {
namespace {

constexpr qsizetype kMarkerSize = 3;

// One client's download: which piece comes next, and whether the end marker has gone out.
struct Download {
    QByteArray text;
    qsizetype sent = 0;
    bool active = false;
    bool ended = false;
    QByteArray pending; // a marker split across reads
};

} // namespace

TextTransfer::TextTransfer(std::function<QByteArray()> currentText, QObject *parent)
    : QObject(parent), currentText_(std::move(currentText)) {
    connect(&listener_, &Listener::accepted, this, &TextTransfer::accept);
}

bool TextTransfer::listen(const QHostAddress &address, quint16 port, QString *error) {
    QString reason;
    if (listener_.listen(address, port, &reason))
        return true;
    *error = QStringLiteral("文本传输端口 %1 无法监听：%2").arg(port).arg(reason);
    return false;
}

void TextTransfer::accept(QTcpSocket *socket) {
    socket->setParent(this);
    socket->setSocketOption(QAbstractSocket::LowDelayOption, 1);
    auto download = std::make_shared<Download>();
    const QString address = peerAddress(*socket);
    const QString peer = peerAddressAndPort(*socket);
    // abort() below emits disconnected while the readyRead handler is still running, so the socket
    // must be deleted later, from the event loop.
    connect(socket, &QTcpSocket::disconnected, socket, &QObject::deleteLater);
    connect(socket, &QTcpSocket::readyRead, this, [=] {
        download->pending += socket->readAll();
        // One read may bring several markers or part of one; one or two bytes left over wait for
        // the next read.
        while (download->pending.size() >= kMarkerSize) {
            const QByteArray marker = download->pending.left(kMarkerSize);
            download->pending.remove(0, kMarkerSize);
            if (marker == wire::kTransferRequest) { // a new request starts from the beginning
                // The same text is kept for the whole download, so a change of the current text
                // cannot mix two versions in the pieces.
                download->text = currentText_();
                download->sent = 0;
                download->active = true;
                download->ended = false;
                emit transferStarted(address);
            } else if (marker != wire::kTransferAck) {
                emit peerRefused(peer, QStringLiteral("文本通道收到无法识别的数据"));
                socket->abort();
                return;
            } else if (!download->active || download->ended) {
                continue; // an extra acknowledgement (the client acknowledges every read)
            }
            // A text of 2500 bytes goes out as 1024, 1024 and 452 bytes, and the third
            // acknowledgement brings the end marker; an empty text gets the end marker at once.
            if (download->sent < download->text.size()) {
                const QByteArray piece = download->text.mid(download->sent, kPieceSize);
                download->sent += piece.size();
                socket->write(piece);
                socket->flush();
            } else {
                download->ended = true;
                socket->write(wire::kTransferEnd);
                socket->flush();
                emit transferFinished(address);
            }
        }
    });
}

} // namespace tavrin::server
