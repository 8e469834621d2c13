#pragma once
// An accepted TCP connection driven straight from its descriptor on the Qt event loop, through
// the server's socket poller. It does only what the HTTP layer needs: read what is there, write
// now and keep the rest, half-close, close. A keep-alive answer then costs one read and one
// write, with no bookkeeping between the kernel and the connection.
#include "socket_poller.h"

#include <QByteArray>
#include <QByteArrayView>

#include <functional>
#include <optional>

#include <sys/types.h>

namespace http {

class TcpStream : private SocketPoller::Client {
public:
    // Takes ownership of `descriptor`, a non-blocking socket that sends small writes at once
    // (accepted so from the server's listening socket); `poller` tells it when the socket is
    // ready and must outlive it.
    TcpStream(qintptr descriptor, SocketPoller &poller);
    ~TcpStream();
    TcpStream(const TcpStream &) = delete;
    TcpStream &operator=(const TcpStream &) = delete;

    // Bytes read (> 0), 0 when nothing waits now, -1 when the peer ended its side or the
    // connection broke.
    qint64 read(char *into, qint64 max);

    // Writes `first` then `second` (one system call, no copy) as far as the kernel takes them now
    // and keeps the rest, sent as the peer reads it. False once the connection has broken;
    // everything written after that is dropped. `endFollows`: the caller ends the sending side
    // (shutdownWrite() or close()) once these bytes are taken, so what the kernel takes now waits
    // for that end and leaves with it in one packet, not as an answer and a lone end.
    bool write(QByteArrayView first, QByteArrayView second = {}, bool endFollows = false);
    // Sends up to `count` bytes of the open file `file` from `*offset` (advanced by what went)
    // straight from the kernel: bytes sent; 0 when the connection takes nothing now (onWritten
    // follows once it does); kFileEnded when the file has nothing at *offset; -1 once the
    // connection has broken. Call only while nothing is kept (bytesToWrite() == 0).
    qint64 sendFile(int file, off_t *offset, qint64 count);
    static constexpr qint64 kFileEnded = -2;
    // onWritten follows once the connection can take more.
    void notifyWhenWritable();
    // While corked, a partly filled packet waits for the bytes that follow, so a head leaves
    // together with the first piece of its file. Uncorking sends what waits.
    void setCorked(bool on);
    qint64 bytesToWrite() const { return outgoing_.size() - outgoingSent_; }
    bool broken() const { return broken_; }

    // Read notifications: while off, arriving bytes wait in the kernel, which slows the peer.
    void setReading(bool on);
    // While held, changes to what the stream listens for wait and reach the poller when it is let
    // go (SocketPoller::Hold), also past a turn: a new connection whose answer waits for the
    // turn's end then never enters the epoll set when it is closed after that answer.
    void holdInterest() { hold_.emplace(poller_, fd_); }
    void releaseInterest() { hold_.reset(); }
    void shutdownWrite();
    // The peer's address as text, an IPv4-mapped address in its IPv4 form.
    QByteArray peerAddress() const;
    void close();

    std::function<void()> onReadable;   // bytes or an end of stream wait
    std::function<void()> onWritten;    // some kept bytes left; see bytesToWrite()
    std::function<void()> onBroken;     // a kept write failed: the connection is gone

private:
    // One sendmsg of up to two pieces, with `flags` besides MSG_NOSIGNAL: bytes sent, 0 when the
    // kernel takes nothing now, -1 once the connection has broken (and broken() says so from then on).
    qint64 send(const QByteArrayView *pieces, int count, int flags = 0);
    void flushKept();
    void setWriteWatch(bool on);
    void socketReadable() override;
    void socketWritable() override;

    int fd_;
    SocketPoller &poller_;
    std::optional<SocketPoller::Hold> hold_;
    bool reading_ = true;
    bool writeWatched_ = false;
    QByteArray outgoing_;
    qsizetype outgoingSent_ = 0;
    bool broken_ = false;
};

} // namespace http
