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

namespace tavrin {

struct ChannelSettings {
    quint16 controlPort = wire::kControlPort;
    quint16 transferPort = wire::kTransferPort;
    // A connection that is not up after this long counts as a connection error.
    int connectTimeoutMs = 10000;
    // During the login the server answers every step at once; this much silence ends the login.
    int replyTimeoutMs = 30000;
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
    QByteArray localAddress() const override;

    CommandDispatcher::Stage stage() const { return dispatcher_.stage(); }

private slots:
    void ClientSocket1Connect();
    void ClientSocket1Read();
    void ClientSocket1Error();
    void dispatchPending();
    void serverTimedOut();
    void transferActivity();

private:
    void scheduleDispatch();
    void watchLogin(int timeoutMs);

    ChannelSettings settings_;
    QTcpSocket socket_;
    TransferChannel transfer_;
    CommandDispatcher dispatcher_;
    wire::FrameReader reader_;
    QTimer watchdog_;
    bool closedByClient_ = true;
    bool dispatchScheduled_ = false;
    bool lossPending_ = false;
};

} // namespace tavrin
