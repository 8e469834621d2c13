#pragma once
// The text transfer channel (port 2002): on "‖c" the text goes out in pieces, each sent after
// the client's "‖d" for the one before, then "‖i". Anything but these markers ends the connection.
#include "listener.h"

#include <QByteArray>
#include <QObject>
#include <functional>

namespace tavrin::server {

class TextTransfer : public QObject {
    Q_OBJECT
public:
    // Below the client's 1025-byte read, so one piece arrives as one read.
    static constexpr int kPieceSize = 1024;

    // `currentText` is asked at every request, so a new text reaches the next downloads.
    explicit TextTransfer(std::function<QByteArray()> currentText, QObject *parent = nullptr);

    bool listen(const QHostAddress &address, quint16 port, QString *error);
    quint16 port() const { return listener_.port(); }
    const Listener &listener() const { return listener_; }

signals:
    void transferStarted(const QString &peerAddress);
    void transferFinished(const QString &peerAddress);
    void peerRefused(const QString &peer, const QString &reason);

private:
    void accept(QTcpSocket *socket);

    Listener listener_;
    std::function<QByteArray()> currentText_;
};

} // namespace tavrin::server
