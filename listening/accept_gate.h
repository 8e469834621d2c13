#pragma once
// Accepting from a listening socket without running out of descriptors. When a process has no
// descriptor left, a plain accept loop retries the failing accept at once and for ever
// (thousands of calls a second). This one stops accepting for a moment instead, and already a
// little before the last descriptors are gone, so that the program can still open its own files
// (journal, database, documents, record file) for the clients it serves; the clients that wait
// stay in the kernel's queue until descriptors are free again.
#include <QString>
#include <QTimer>

#include <functional>

#include <sys/resource.h>

namespace tavrin::listening {

class AcceptGate {
public:
    // Descriptors kept for the program's own files.
    static constexpr int kReservedDescriptors = 32;
    static constexpr int kPauseMs = 150;
    // Connections taken per call: a burst of new clients must not starve the connected ones.
    static constexpr int kAcceptsPerRound = 64;

    struct Events {
        // A new socket, non-blocking and closed on exec: the receiver owns it.
        std::function<void(int descriptor)> accepted;
        // Start or stop watching the listening socket for waiting connections.
        std::function<void(bool on)> watch;
        // Once, when accepting starts to fail, and why.
        std::function<void(const QString &reason)> pausing;
        // Once the clients that waited meanwhile are all in.
        std::function<void()> caughtUp;
    };

    // `listening` stays the caller's. Watching it is the caller's to start.
    AcceptGate(int listening, Events events);

    // Takes the connections that wait, up to kAcceptsPerRound: call when the listening socket is
    // readable.
    void acceptWaiting();

private:
    // Room for one more descriptor under the soft limit `limit`, besides the reserve.
    bool roomForAnother(rlim_t limit) const;
    void pause(const QString &reason);

    int listening_;
    Events events_;
    QTimer resume_;
    bool failing_ = false;
};

} // namespace tavrin::listening
