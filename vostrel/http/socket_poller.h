#pragma once
// The readiness of many sockets through one epoll set, which the Qt event loop sees as a single
// descriptor. A turn of the loop then costs the same for ten connections as for thousands: with
// a notifier per socket, every turn polls every connection, and with many connections the loop
// spends more time asking than serving.
#include <QtGlobal>

#include <memory>
#include <vector>

class QSocketNotifier;

namespace http {

class SocketPoller {
public:
    // Told what its socket is ready for, on the thread that owns the poller.
    class Client {
    public:
        // Bytes, an end of stream or an error wait.
        virtual void socketReadable() = 0;
        // The socket takes bytes again, or has failed.
        virtual void socketWritable() = 0;

    protected:
        ~Client() = default;
    };

    SocketPoller();
    ~SocketPoller();
    SocketPoller(const SocketPoller &) = delete;
    SocketPoller &operator=(const SocketPoller &) = delete;

    // Opens the epoll set: false (errno says why) when the process has no descriptor left.
    bool open();

    // Watches `fd` for `client`: it hears of what `read` and `write` ask for, as long as they
    // ask, and the condition is told again on every turn while it lasts (level-triggered, as a
    // socket notifier). Within a batch a write interest dropped and asked for again costs no
    // system call.
    void watch(int fd, Client *client, bool read, bool write);
    void setInterest(int fd, bool read, bool write);
    // Forgets `fd` before it is closed and perhaps reused: its client hears nothing more, not
    // even a report already fetched for the turn under way.
    void forget(int fd);

    // While one lives, changes wait and are applied together when the last one ends: a socket
    // watched and forgotten within it never reaches the kernel. Reports are handled inside one.
    class Batch {
    public:
        explicit Batch(SocketPoller &poller) : poller_(poller) { ++poller_.batches_; }
        ~Batch() {
            if (--poller_.batches_ == 0)
                poller_.applyChanged();
        }
        Batch(const Batch &) = delete;
        Batch &operator=(const Batch &) = delete;

    private:
        SocketPoller &poller_;
    };

private:
    struct Watch {
        Client *client = nullptr;
        quint32 generation = 0;    // tells a report for a forgotten watch from its successor's
        quint32 wanted = 0;        // epoll events asked for
        quint32 registered = 0;    // epoll events the kernel watches; 0: not in the set
        bool changed = false;      // wanted may differ from registered: apply when the batch ends
    };

    void dispatch();
    void apply(int fd);
    void applyChanged();
    Watch *find(int fd, quint32 generation);

    int epollFd_ = -1;
    std::unique_ptr<QSocketNotifier> notifier_;
    std::vector<Watch> watches_;   // by descriptor
    std::vector<int> changed_;     // descriptors whose interest changed in a batch
    quint32 nextGeneration_ = 0;
    int batches_ = 0;              // batches alive
};

} // namespace http
