#pragma once
// The text transfer channel (ClientSocket2): requests the contest text, collects its pieces in
// TransferStream and acknowledges every read, until the end marker.
#include "text_source.h"
#include "transfer_parser.h"

#include <QObject>
#include <QTcpSocket>
#include <optional>

namespace tavrin {

class TransferChannel : public QObject, public TextSource {
    Q_OBJECT
public:
    // The receive buffer: a read takes at most this many pending bytes.
    static constexpr qint64 kReadSize = 1025;

    explicit TransferChannel(quint16 port, QObject *parent = nullptr);
    ~TransferChannel() override;

    // Opens a fresh connection to host, dropping any earlier one and its stream.
    void open(const QString &host);

    void requestText() override;
    std::optional<QByteArray> takeText() override;
    bool receiving() const override { return receiving_; }
    void close() override;

signals:
    void ended();    // the end marker came; the connection is closed and the text waits
    void failed();   // a requested text cannot arrive (no connection, or it broke mid-way)
    void activity(); // bytes arrived from the server

private slots:
    void ClientSocket2Read();
    void ClientSocket2Error();
    void sendPendingRequest();

private:
    void handleRead(const QByteArray &read);
    void fail();

    QTcpSocket socket_;
    quint16 port_;
    TransferParser parser_;
    std::optional<QByteArray> stream_; // TransferStream
    bool receiving_ = false;
    bool requestPending_ = false; // asked for before the connection was up
};

} // namespace tavrin
