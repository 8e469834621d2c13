#include "socket_poller.h"

#include <QSocketNotifier>

#include <sys/epoll.h>
#include <unistd.h>

#include <cerrno>

namespace http {
namespace {

// Reports taken from the kernel per turn, and turns per wake by the Qt loop; more wait for the
// next wake, which lets timers and posted events in between. The kernel hands out what stays
// ready in turn, so no socket is passed over.
constexpr int kReportsPerTurn = 256;
constexpr int kTurnsPerWake = 8;

quint64 reportTag(int fd, quint32 generation) { return quint64(generation) << 32 | quint32(fd); }

} // namespace

SocketPoller::SocketPoller() = default;

SocketPoller::~SocketPoller() {
    notifier_.reset();   // lets go of the descriptor before it is closed
    if (epollFd_ >= 0)
        ::close(epollFd_);
}

bool SocketPoller::open() {
    if (epollFd_ >= 0)
        return true;
    epollFd_ = ::epoll_create1(EPOLL_CLOEXEC);
    if (epollFd_ < 0)
        return false;
    notifier_ = std::make_unique<QSocketNotifier>(epollFd_, QSocketNotifier::Read);
    QObject::connect(notifier_.get(), &QSocketNotifier::activated, notifier_.get(), [this] { dispatch(); });
    return true;
}

SocketPoller::Watch &SocketPoller::at(int fd) {
    if (size_t(fd) >= watches_.size())
        watches_.resize(size_t(fd) + 1);
    return watches_[size_t(fd)];
}

void SocketPoller::watch(int fd, Client *client, bool read, bool write) {
    if (fd < 0)
        return;
    Watch &w = at(fd);
    w.client = client;
    w.generation = ++nextGeneration_;
    w.wanted = 0;
    w.registered = 0;
    setInterest(fd, read, write);
}

void SocketPoller::setInterest(int fd, bool read, bool write) {
    if (fd < 0 || size_t(fd) >= watches_.size() || !watches_[size_t(fd)].client)
        return;
    Watch &w = watches_[size_t(fd)];
    w.wanted = (read ? EPOLLIN : 0u) | (write ? EPOLLOUT : 0u);
    if (w.holds == 0)
        apply(fd);
}

void SocketPoller::forget(int fd) {
    if (fd < 0 || size_t(fd) >= watches_.size() || !watches_[size_t(fd)].client)
        return;
    // Closing takes the descriptor out of the kernel's set; until then a report for it carries
    // the old generation and is passed over.
    Watch &w = watches_[size_t(fd)];
    w.client = nullptr;
    w.wanted = 0;
    w.registered = 0;
}

void SocketPoller::apply(int fd) {
    Watch &w = watches_[size_t(fd)];
    if (!w.client || w.wanted == w.registered)
        return;
    // A socket that asks for nothing leaves the set: the kernel reports a hang-up or an error
    // whether asked or not, and a level-triggered report nobody handles would come every turn.
    // A failure (out of kernel memory) leaves the socket unheard; its deadline then ends it.
    epoll_event event{};
    event.events = w.wanted;
    event.data.u64 = reportTag(fd, w.generation);
    const int operation = w.wanted == 0 ? EPOLL_CTL_DEL : w.registered == 0 ? EPOLL_CTL_ADD : EPOLL_CTL_MOD;
    if (::epoll_ctl(epollFd_, operation, fd, &event) == 0)
        w.registered = w.wanted;
}

SocketPoller::Hold::Hold(SocketPoller &poller, int fd) : poller_(poller), fd_(fd) {
    if (fd_ >= 0)
        ++poller_.at(fd_).holds;
}

SocketPoller::Hold::~Hold() {
    if (fd_ >= 0 && --poller_.watches_[size_t(fd_)].holds == 0)
        poller_.apply(fd_);
}

SocketPoller::Watch *SocketPoller::find(int fd, quint32 generation) {
    if (fd < 0 || size_t(fd) >= watches_.size())
        return nullptr;
    Watch &w = watches_[size_t(fd)];
    return w.client && w.generation == generation ? &w : nullptr;
}

void SocketPoller::dispatch() {
    ++dispatchDepth_;
    // While turns find several reports, the next is fetched at once, a few turns over, rather
    // than through another turn of the Qt loop: under load its poll of every notifier costs as
    // much as a report, and a busy turn is mostly followed by another.
    int count = 0;
    for (int turn = 0; turn < kTurnsPerWake && (turn == 0 || count > 1); ++turn)
        count = handleTurn();
    if (--dispatchDepth_ == 0 && afterWake)
        afterWake();
}

int SocketPoller::handleTurn() {
    epoll_event ready[kReportsPerTurn];
    int count;
    do
        count = ::epoll_wait(epollFd_, ready, kReportsPerTurn, 0);
    while (count < 0 && errno == EINTR);
    for (int i = 0; i < count; ++i) {
        const int fd = int(quint32(ready[i].data.u64));
        const quint32 generation = quint32(ready[i].data.u64 >> 32);
        const quint32 events = ready[i].events;
        const Hold hold(*this, fd);
        // As a socket notifier does: a hang-up or an error wakes a reader and a writer alike.
        // Each is asked again before it is told, since the one told first may have let go.
        Watch *w = find(fd, generation);
        if (w && (w->wanted & EPOLLIN) && (events & (EPOLLIN | EPOLLHUP | EPOLLERR)))
            w->client->socketReadable();
        w = find(fd, generation);
        if (w && (w->wanted & EPOLLOUT) && (events & (EPOLLOUT | EPOLLHUP | EPOLLERR)))
            w->client->socketWritable();
    }
    if (count > 0 && afterTurn)
        afterTurn();
    return count;
}

} // namespace http
