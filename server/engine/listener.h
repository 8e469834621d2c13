#pragma once
// A listening TCP socket that accepts by itself. When the process has no descriptor left,
// QTcpServer retries the failing accept at once and for ever (thousands of calls a second). This
// one stops accepting for a moment instead, and already a little before the last descriptors are
// gone, so that the server can still write its journal and its database for the clients it
// serves; the clients that wait stay in the kernel's queue until descriptors are free again.
#include <QHostAddress>
#include <QObject>
#include <QTimer>

#include <sys/resource.h>

class QSocketNotifier;
class QTcpSocket;

namespace tavrin::server {

class Listener : public QObject {
    Q_OBJECT
public:
    static constexpr int kPauseMs = 150;
    // Descriptors kept for the server's own files (journal, database, exports, modules).
    static constexpr int kReservedDescriptors = 32;
    // A whole classroom may connect in the same second; the rest waits in this queue.
    static constexpr int kBacklog = 1024;

    explicit Listener(QObject *parent = nullptr);
    ~Listener() override;

    bool listen(const QHostAddress &address, quint16 port, QString *error);
    quint16 port() const { return port_; }

signals:
    void accepted(QTcpSocket *socket);   // without a parent: the receiver owns it
    void pausing(const QString &reason); // once, when accepting starts to fail
    void caughtUp();                     // once the clients that waited meanwhile are all in

private:
    void acceptWaiting();
    // Room for one more descriptor under the soft limit `limit`, besides the reserve.
    bool roomForAnother(rlim_t limit) const;
    void pause(const QString &reason);

    int descriptor_ = -1;
    quint16 port_ = 0;
    QSocketNotifier *notifier_ = nullptr;
    QTimer resume_;
    bool failing_ = false;
};

} // namespace tavrin::server
