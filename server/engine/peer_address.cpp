/*
 * Formats a socket's peer address as text, with or without its port.
 */
#include "peer_address.h"

#include <QHostAddress>

namespace tavrin::server {

QString peerAddress(const QAbstractSocket &socket) {
    const QHostAddress address = socket.peerAddress();
    bool mapped = false;
    // `mapped` is also true for a plain IPv4 address; other IPv6 addresses keep their own
    // notation.
    const quint32 ipv4 = address.toIPv4Address(&mapped);
    return mapped ? QHostAddress(ipv4).toString() : address.toString();
}

QString peerAddressAndPort(const QAbstractSocket &socket) {
    return QStringLiteral("%1:%2").arg(peerAddress(socket)).arg(socket.peerPort());
}

} // namespace tavrin::server
