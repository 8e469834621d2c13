#pragma once
// A listening TCP socket that accepts by itself and stops for a moment when descriptors run
// short (accept_gate.h), handing each client over as a socket object.
#include <QHostAddress>
#include <QObject>

#include <memory>

class QSocketNotifier;
class QTcpSocket;

namespace tavrin::listening {
class AcceptGate;
}

namespace tavrin::server {

class Listener : public QObject {
    Q_OBJECT
public:
    explicit Listener(QObject *parent = nullptr);
    ~Listener() override;

    bool listen(const QHostAddress &address, quint16 port, QString *error);
    quint16 port() const { return port_; }

signals:
    void accepted(QTcpSocket *socket);   // without a parent: the receiver owns it
    void pausing(const QString &reason); // once, when accepting starts to fail
    void caughtUp();                     // once the clients that waited meanwhile are all in

private:
    void accept(int descriptor);

    int descriptor_ = -1;
    quint16 port_ = 0;
    QSocketNotifier *notifier_ = nullptr;
    std::unique_ptr<listening::AcceptGate> gate_;
};

} // namespace tavrin::server
