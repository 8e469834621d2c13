#include "listening_socket.h"

#include <QTcpServer>

#include <cerrno>
#include <cstring>
#include <fcntl.h>

namespace tavrin::listening {

int listenOn(const QHostAddress &address, quint16 port, quint16 *boundPort, QString *error) {
    // QTcpServer binds and listens (both address families, its own messages); the socket is
    // then taken over, and QTcpServer's own accepting goes with it.
    QTcpServer server;
    server.setListenBacklogSize(kListenBacklog);
    if (!server.listen(address, port)) {
        *error = server.errorString();
        return -1;
    }
    const int descriptor = ::fcntl(static_cast<int>(server.socketDescriptor()), F_DUPFD_CLOEXEC, 0);
    if (descriptor < 0) {
        *error = QString::fromLocal8Bit(std::strerror(errno));
        return -1;
    }
    ::fcntl(descriptor, F_SETFL, ::fcntl(descriptor, F_GETFL) | O_NONBLOCK);
    *boundPort = server.serverPort();
    return descriptor;
}

} // namespace tavrin::listening
