#pragma once
// The readiness of many sockets through one epoll set, which the Qt event loop sees as a single
// descriptor. A turn of the loop then costs the same for ten connections as for thousands: with
// a notifier per socket, every turn polls every connection, and with many connections the loop
// spends more time asking than serving.
#include <QtGlobal>

#include <functional>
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
    // socket notifier).
    void watch(int fd, Client *client, bool read, bool write);
    void setInterest(int fd, bool read, bool write);
    // Forgets `fd`, which the caller closes next (it may be reused at once): its client hears
    // nothing more, not even a report already fetched for the turn under way.
    void forget(int fd);

    // Called once a turn's reports have all been handled, still within the wake.
    std::function<void()> afterTurn;
    // Called when the loop's call into the poller ends, not inside a nested loop run by a
    // handler: nothing of a client is on the stack then.
    std::function<void()> afterWake;
    // True while reports are being handled.
    bool dispatching() const { return dispatchDepth_ > 0; }

    // While one lives, changes to the interest in `fd` wait and reach the kernel together when it
    // ends: a write interest dropped and asked for again costs no system call, and a socket
    // watched and forgotten meanwhile never enters the set. Each report is handled inside one;
    // other descriptors are not held, so a handler that runs a nested event loop stalls only its
    // own socket.
    class Hold {
    public:
        Hold(SocketPoller &poller, int fd);
        ~Hold();
        Hold(const Hold &) = delete;
        Hold &operator=(const Hold &) = delete;

    private:
        SocketPoller &poller_;
        int fd_;
    };

private:
    struct Watch {
        Client *client = nullptr;
        quint32 generation = 0;    // tells a report for a forgotten watch from its successor's
        quint32 wanted = 0;        // epoll events asked for
        quint32 registered = 0;    // epoll events the kernel watches; 0: not in the set
        int holds = 0;             // Holds alive for the descriptor: apply when the last ends
    };

    void dispatch();
    // Fetches and hands out one turn's reports: how many there were.
    int handleTurn();
    void apply(int fd);
    Watch &at(int fd);   // grows the table as needed
    Watch *find(int fd, quint32 generation);

    int epollFd_ = -1;
    std::unique_ptr<QSocketNotifier> notifier_;
    std::vector<Watch> watches_;   // by descriptor
    quint32 nextGeneration_ = 0;
    int dispatchDepth_ = 0;
};

} // namespace http
