#include "tcp_stream.h"

#include <QHostAddress>

#include <netinet/in.h>
#include <netinet/tcp.h>
#include <pthread.h>
#include <sys/sendfile.h>
#include <sys/socket.h>
#include <sys/uio.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <csignal>

namespace http {

TcpStream::TcpStream(qintptr descriptor, SocketPoller &poller) : fd_(static_cast<int>(descriptor)), poller_(poller) {
    poller_.watch(fd_, this, true, false);
}

void TcpStream::socketReadable() {
    if (onReadable)
        onReadable();
}

void TcpStream::socketWritable() { flushKept(); }

TcpStream::~TcpStream() { close(); }

qint64 TcpStream::read(char *into, qint64 max) {
    if (fd_ < 0 || max <= 0)
        return fd_ < 0 ? -1 : 0;
    for (;;) {
        const ssize_t n = ::recv(fd_, into, static_cast<size_t>(max), 0);
        if (n > 0)
            return n;
        if (n == 0)
            return -1;   // the peer ended its side
        if (errno == EINTR)
            continue;
        return errno == EAGAIN || errno == EWOULDBLOCK ? 0 : -1;
    }
}

bool TcpStream::write(QByteArrayView first, QByteArrayView second, bool endFollows) {
    if (broken_ || fd_ < 0)
        return false;
    QByteArrayView pieces[] = {first, second};
    // Bytes already kept go first; new ones queue behind them.
    while (bytesToWrite() == 0 && !(pieces[0].isEmpty() && pieces[1].isEmpty())) {
        const qint64 n = send(pieces, 2, endFollows ? MSG_MORE : 0);
        if (n == 0)
            break;
        if (n < 0)
            return false;
        const qsizetype fromFirst = std::min<qsizetype>(n, pieces[0].size());
        pieces[0] = pieces[0].sliced(fromFirst);
        pieces[1] = pieces[1].sliced(n - fromFirst);
    }
    if (pieces[0].isEmpty() && pieces[1].isEmpty())
        return true;
    if (outgoingSent_ > 0) {   // compact before growing
        outgoing_.remove(0, outgoingSent_);
        outgoingSent_ = 0;
    }
    outgoing_.append(pieces[0]).append(pieces[1]);
    notifyWhenWritable();
    return true;
}

void TcpStream::notifyWhenWritable() { setWriteWatch(true); }

void TcpStream::setWriteWatch(bool on) {
    writeWatched_ = on;
    if (fd_ >= 0)
        poller_.setInterest(fd_, reading_, writeWatched_);
}

namespace {

// sendfile has no MSG_NOSIGNAL: a peer that has gone would raise SIGPIPE and end the program.
// A host that ignores the signal (vostrel-host does) needs nothing more; that is asked once, as a
// host settles its signals before it starts the server, and saves two calls per piece. Otherwise
// the signal is held back for the call and one it raised is taken away; that may happen even
// when the call still reports bytes sent, but not when it sent all it was asked to.
bool brokenPipeIgnored() {
    static const bool ignored = [] {
        struct sigaction current {};
        return ::sigaction(SIGPIPE, nullptr, &current) == 0 && current.sa_handler == SIG_IGN;
    }();
    return ignored;
}

class HeldBrokenPipe {
public:
    HeldBrokenPipe() : holding_(!brokenPipeIgnored()) {
        if (!holding_)
            return;
        sigemptyset(&pipe_);
        sigaddset(&pipe_, SIGPIPE);
        ::pthread_sigmask(SIG_BLOCK, &pipe_, &before_);
        // The caller holds it back itself: leave it to the caller.
        holding_ = !sigismember(&before_, SIGPIPE);
    }
    ~HeldBrokenPipe() {
        if (!holding_)
            return;
        const timespec none{};
        if (!sentWhole_)
            ::sigtimedwait(&pipe_, nullptr, &none);
        ::pthread_sigmask(SIG_SETMASK, &before_, nullptr);
    }
    void sentWhole() { sentWhole_ = true; }

private:
    bool holding_;
    sigset_t pipe_, before_;
    bool sentWhole_ = false;
};

} // namespace

qint64 TcpStream::sendFile(int file, off_t *offset, qint64 count) {
    if (broken_ || fd_ < 0)
        return -1;
    HeldBrokenPipe held;
    for (;;) {
        const ssize_t n = ::sendfile(fd_, file, offset, static_cast<size_t>(count));
        if (n == count)
            held.sentWhole();
        if (n > 0)
            return n;
        if (n == 0)
            return kFileEnded;
        if (errno == EINTR)
            continue;
        if (errno == EAGAIN || errno == EWOULDBLOCK) {
            notifyWhenWritable();
            return 0;
        }
        broken_ = true;
        return -1;
    }
}

qint64 TcpStream::send(const QByteArrayView *pieces, int count, int flags) {
    iovec io[2];
    for (int i = 0; i < count; ++i)
        io[i] = {const_cast<char *>(pieces[i].data()), static_cast<size_t>(pieces[i].size())};
    msghdr message{};
    message.msg_iov = io;
    message.msg_iovlen = static_cast<size_t>(count);
    for (;;) {
        const ssize_t n = ::sendmsg(fd_, &message, MSG_NOSIGNAL | flags);
        if (n > 0)
            return n;
        if (n < 0 && errno == EINTR)
            continue;
        if (n < 0 && (errno == EAGAIN || errno == EWOULDBLOCK))
            return 0;
        broken_ = true;
        return -1;
    }
}

void TcpStream::flushKept() {
    while (bytesToWrite() > 0) {
        const QByteArrayView rest(outgoing_.constData() + outgoingSent_, bytesToWrite());
        const qint64 n = send(&rest, 1);
        if (n == 0)
            break;
        if (n < 0) {
            setWriteWatch(false);
            if (onBroken)
                onBroken();
            return;
        }
        outgoingSent_ += n;
    }
    if (bytesToWrite() == 0) {
        outgoing_.clear();
        outgoingSent_ = 0;
        setWriteWatch(false);
    }
    if (onWritten)
        onWritten();
}

void TcpStream::setReading(bool on) {
    reading_ = on;
    if (fd_ >= 0)
        poller_.setInterest(fd_, reading_, writeWatched_);
}

void TcpStream::setCorked(bool on) {
    const int value = on ? 1 : 0;
    if (fd_ >= 0)
        ::setsockopt(fd_, IPPROTO_TCP, TCP_CORK, &value, sizeof value);
}

void TcpStream::shutdownWrite() {
    if (fd_ >= 0)
        ::shutdown(fd_, SHUT_WR);
}

QByteArray TcpStream::peerAddress() const {
    sockaddr_storage storage{};
    socklen_t length = sizeof storage;
    if (fd_ < 0 || ::getpeername(fd_, reinterpret_cast<sockaddr *>(&storage), &length) != 0)
        return {};
    const QHostAddress peer(reinterpret_cast<const sockaddr *>(&storage));
    bool isV4 = false;
    const quint32 v4 = peer.toIPv4Address(&isV4);
    return (isV4 ? QHostAddress(v4) : peer).toString().toLatin1();
}

void TcpStream::close() {
    if (fd_ < 0)
        return;
    // The poller must let go of a descriptor before it is closed and perhaps reused.
    poller_.forget(fd_);
    ::close(fd_);
    fd_ = -1;
    hold_.reset();   // nothing is watched for the closed descriptor: letting go applies nothing
}

} // namespace http
