#pragma once
// One client's control connection: reads its messages and sends ours one at a time, a short
// gap apart, because a client may take one read for exactly one message.
#include "control_reader.h"

#include <QElapsedTimer>
#include <QObject>
#include <QQueue>
#include <QTcpSocket>
#include <QTimer>

#include "keep_alive.h"

namespace tavrin::server {

// TCP keepalive on a control connection: a client may say nothing for a whole contest.
using KeepAlive = wire::KeepAlive;

class Session : public QObject {
    Q_OBJECT
public:
    static constexpr int kMessageGapMs = 20;
    // A report that stays incomplete this long after its last byte is taken as it stands.
    static constexpr int kUnfinishedReportMs = 2000;

    Session(QTcpSocket *socket, const wire::ScrambleParams &params, const KeepAlive &keepAlive,
            QObject *parent = nullptr);

    void send(int command, const QByteArray &payload);
    // Sends what is queued, then closes.
    void closeAfterSending();
    void abort();

    QString peer() const { return peer_; }
    bool isOpen() const { return !closed_; }
    int rowId = 0;

signals:
    void received(tavrin::server::Session *session, const tavrin::server::ControlMessage &message);
    void overflowed(tavrin::server::Session *session);
    void closed(tavrin::server::Session *session);

private:
    void readAvailable();
    void deliverMessages();
    void sendQueued();
    void takeUnfinishedReports();
    void onDisconnected();

    QTcpSocket *socket_;
    ControlReader reader_;
    QString peer_;
    QQueue<QByteArray> outbox_;
    QElapsedTimer sinceLastSend_;
    QTimer gapTimer_;
    QTimer reportTimer_;
    bool closeWhenSent_ = false;
    bool closed_ = false;  // nothing is sent any more
    bool aborted_ = false; // nothing is read any more
};

} // namespace tavrin::server
