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

bool AcceptGate::roomAbove(rlim_t lowestFree, rlim_t limit) {
    return limit == RLIM_INFINITY || lowestFree + kReservedDescriptors < limit;
}

void AcceptGate::acceptWaiting() {
    // The limit, read once a round: it changes only when the program raises it at start.
    const rlim_t limit = softDescriptorLimit();
    for (int i = 0; i < kAcceptsPerRound; ++i) {
        if (!roomKnown_) {
            const int lowestFree = ::fcntl(listening_, F_DUPFD_CLOEXEC, 0);
            if (lowestFree >= 0)
                ::close(lowestFree);
            if (lowestFree < 0 || !roomAbove(rlim_t(lowestFree), limit))
                return pause(QString::fromLocal8Bit(std::strerror(EMFILE)));
        }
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
        // All below it were in use: the next one gets the one above, unless the program opens
        // others first, which the reserve is there for.
        roomKnown_ = roomAbove(rlim_t(descriptor) + 1, limit);
        events_.accepted(descriptor);
        if (!roomKnown_)
            return pause(QString::fromLocal8Bit(std::strerror(EMFILE)));
    }
}

void AcceptGate::pause(const QString &reason) {
    roomKnown_ = false;
    events_.watch(false);
    resume_.start();
    if (!failing_) {
        failing_ = true;
        events_.pausing(reason);
    }
}

} // namespace tavrin::listening
