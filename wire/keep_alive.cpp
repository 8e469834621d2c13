#include "keep_alive.h"

#include <netinet/in.h>
#include <netinet/tcp.h>
#include <sys/socket.h>

namespace wire {

bool EnableKeepAlive(qintptr descriptor, const KeepAlive &k) {
    const int on = 1;
    const unsigned int userTimeoutMs = (k.idleSeconds + k.intervalSeconds * k.probes) * 1000u;
    const int fd = static_cast<int>(descriptor);
    bool ok = ::setsockopt(fd, SOL_SOCKET, SO_KEEPALIVE, &on, sizeof on) == 0;
    ok = ::setsockopt(fd, IPPROTO_TCP, TCP_KEEPIDLE, &k.idleSeconds, sizeof k.idleSeconds) == 0 && ok;
    ok = ::setsockopt(fd, IPPROTO_TCP, TCP_KEEPINTVL, &k.intervalSeconds, sizeof k.intervalSeconds) == 0 && ok;
    ok = ::setsockopt(fd, IPPROTO_TCP, TCP_KEEPCNT, &k.probes, sizeof k.probes) == 0 && ok;
    // Probes wait while data is unacknowledged (a message to a vanished peer): this bounds that too.
    return ::setsockopt(fd, IPPROTO_TCP, TCP_USER_TIMEOUT, &userTimeoutMs, sizeof userTimeoutMs) == 0 && ok;
}

} // namespace wire
