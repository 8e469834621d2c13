#pragma once
// A listening TCP socket for a server that accepts by itself (see accept_gate.h).
#include <QHostAddress>
#include <QString>

namespace tavrin::listening {

// A whole classroom may connect in the same second; the rest waits in this queue.
constexpr int kListenBacklog = 1024;

// Binds `address`:`port` (0: any free port) and listens with room for kListenBacklog waiting
// connections. Returns the socket, non-blocking and closed on exec, which the caller closes;
// -1 with `error` saying why (the port is taken, the address is not local, no descriptor left).
// `boundPort` gets the port it listens on.
int listenOn(const QHostAddress &address, quint16 port, quint16 *boundPort, QString *error);

} // namespace tavrin::listening
