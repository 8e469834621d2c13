#pragma once
// The control channel (ClientSocket1) and, beside it, the transfer channel: the protocol side of
// the client. Tmain creates one and uses it as its ControlLink; it calls Tmain back through
// ContestClient.
#include "command_dispatcher.h"
#include "contest_client.h"
#include "frame_reader.h"
#include "transfer_channel.h"
#include "wire_constants.h"

#include <QObject>
#include <QTcpSocket>
#include <QTimer>

#include <vector>

namespace tavrin {

struct ChannelSettings {
    quint16 controlPort = wire::kControlPort;
    quint16 transferPort = wire::kTransferPort;
    // A connection that is not up after this long counts as a connection error.
    int connectTimeoutMs = 10000;
    // During the login the server answers every step at once; this much silence ends the login.
    int replyTimeoutMs = 30000;
    // After the text was accepted a lost connection is tried again after these pauses; the last
    // one repeats until the server has confirmed the result.
    std::vector<int> reconnectDelaysMs = {1000, 2000, 4000, 8000, 15000};
};

class ControlChannel : public QObject, public ControlLink {
    Q_OBJECT
public:
    explicit ControlChannel(ContestClient &client, const ChannelSettings &settings = {},
                            QObject *parent = nullptr);
    ~ControlChannel() override;

    void open(const QString &host) override;
    bool isConnected() const override;
    void close() override;
    void send(const QByteArray &message) override;
    void sendResultReport(const QByteArray &message) override;
    void flush() override;
    QByteArray localAddress() const override;

    CommandDispatcher::Stage stage() const { return dispatcher_.stage(); }

private slots:
    void ClientSocket1Connect();
    void ClientSocket1Read();
    void ClientSocket1Error();
    void dispatchPending();
    void serverTimedOut();
    void transferActivity();
    void reconnect();
    void reconnectFailed();

private:
    void scheduleDispatch();
    void watchLogin(int timeoutMs);
    void scheduleReconnect();
    void stopReconnecting();

    ChannelSettings settings_;
    QTcpSocket socket_;
    TransferChannel transfer_;
    CommandDispatcher dispatcher_;
    wire::FrameReader reader_;
    QTimer watchdog_;
    QTimer reconnectTimer_;
    QString host_;
    size_t reconnectAttempt_ = 0;
    bool reconnecting_ = false; // a connection attempt after a loss is under way
    bool closedByClient_ = true;
    bool dispatchScheduled_ = false;
    bool lossPending_ = false;
};

} // namespace tavrin
