#include "accept_gate.h"

#include <cerrno>
#include <cstring>
#include <fcntl.h>
#include <sys/socket.h>
#include <unistd.h>

namespace tavrin::listening {
namespace {

rlim_t softDescriptorLimit() {
    rlimit limit{};
    return ::getrlimit(RLIMIT_NOFILE, &limit) == 0 ? limit.rlim_cur : RLIM_INFINITY;
}

} // namespace

AcceptGate::AcceptGate(int listening, Events events) : listening_(listening), events_(std::move(events)) {
    resume_.setSingleShot(true);
    resume_.setInterval(kPauseMs);
    QObject::connect(&resume_, &QTimer::timeout, [this] { events_.watch(true); });
}

bool AcceptGate::roomForAnother(rlim_t limit) const {
    if (limit == RLIM_INFINITY)
        return true;
    // Descriptors are handed out lowest first: all below the lowest free one are in use. Looked
    // at before every accept: the program opens files of its own meanwhile, and a descriptor
    // closed below the last one accepted hands out the next one anywhere above it.
    const int lowestFree = ::fcntl(listening_, F_DUPFD_CLOEXEC, 0);
    if (lowestFree < 0)
        return false;
    ::close(lowestFree);
    return rlim_t(lowestFree) + kReservedDescriptors < limit;
}

void AcceptGate::acceptWaiting() {
    // The limit, read once a round: it changes only when the program raises it at start.
    const rlim_t limit = softDescriptorLimit();
    for (int i = 0; i < kAcceptsPerRound; ++i) {
        if (!roomForAnother(limit))
            return pause(QString::fromLocal8Bit(std::strerror(EMFILE)));
        const int descriptor = ::accept4(listening_, nullptr, nullptr, SOCK_CLOEXEC | SOCK_NONBLOCK);
        if (descriptor < 0) {
            if (errno == EINTR || errno == ECONNABORTED) // the latter: a client that gave up waiting
                continue;
            if (errno == EAGAIN || errno == EWOULDBLOCK) {
                if (failing_) {
                    failing_ = false;
                    events_.caughtUp();
                }
                return;
            }
            // Out of descriptors (EMFILE, ENFILE) or of memory (ENOBUFS, ENOMEM): wait a moment.
            return pause(QString::fromLocal8Bit(std::strerror(errno)));
        }
        events_.accepted(descriptor);
    }
}

void AcceptGate::pause(const QString &reason) {
    events_.watch(false);
    resume_.start();
    if (!failing_) {
        failing_ = true;
        events_.pausing(reason);
    }
}

} // namespace tavrin::listening
