#pragma once
// How the server writes a peer's address: plain dotted IPv4 also when it arrived over a
// dual-stack socket as an IPv4-mapped IPv6 address.
#include <QAbstractSocket>
#include <QString>

namespace tavrin::server {

QString peerAddress(const QAbstractSocket &socket);
QString peerAddressAndPort(const QAbstractSocket &socket); // "address:port"

} // namespace tavrin::server
