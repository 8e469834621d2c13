/*
 * Connects a listening descriptor to the Qt event loop and turns accepted descriptors into
 * sockets. The notifier wakes the gate, the gate calls back with each descriptor or switches the
 * notifier off and on, and its pauses are passed on as signals.
 */
#include "listener.h"

#include "accept_gate.h"
#include "listening_socket.h"

#include <QSocketNotifier>
#include <QTcpSocket>

#include <unistd.h>

namespace tavrin::server {

Listener::Listener(QObject *parent) : QObject(parent) {}

Listener::~Listener() {
    // Still negative if listen() was not called or failed; then there is nothing to release.
    if (descriptor_ >= 0) {
        delete notifier_; // lets go of the descriptor before it is closed
        ::close(descriptor_);
    }
}

bool Listener::listen(const QHostAddress &address, quint16 port, QString *error) {
    descriptor_ = listening::listenOn(address, port, &port_, error);
    if (descriptor_ < 0)
        return false;
    notifier_ = new QSocketNotifier(descriptor_, QSocketNotifier::Read, this);
    gate_ = std::make_unique<listening::AcceptGate>(
        descriptor_, listening::AcceptGate::Events{
                         [this](int descriptor) { accept(descriptor); },
                         [this](bool on) { notifier_->setEnabled(on); },
                         [this](const QString &reason) { emit pausing(reason); },
                         [this] { emit caughtUp(); },
                     });
    connect(notifier_, &QSocketNotifier::activated, this, [this] { gate_->acceptWaiting(); });
    return true;
}

void Listener::accept(int descriptor) {
    auto *socket = new QTcpSocket;
    // On failure the socket has not taken over the descriptor, so it must be closed here or it
    // would leak.
    if (!socket->setSocketDescriptor(descriptor)) {
        ::close(descriptor);
        delete socket;
        return;
    }
    emit accepted(socket);
}

} // namespace tavrin::server
