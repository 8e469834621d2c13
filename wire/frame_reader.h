#pragma once
// Cuts a TCP byte stream into control messages. TCP keeps no message boundaries, so bytes
// are buffered until a whole ·…· frame is there; a partial frame waits for the next read.
#include <QByteArray>
#include <optional>

namespace wire {

class FrameReader {
public:
    // A frame longer than this is never complete for a peer of ours; it is dropped.
    static constexpr qsizetype kDefaultLimit = 64 * 1024;

    explicit FrameReader(qsizetype limit = kDefaultLimit) : limit_(limit) {}

    void feed(const QByteArray &bytes) { buffer_ += bytes; }

    // The next complete frame, opening and closing mark included. Bytes before an opening
    // mark are dropped (they cannot begin a message).
    std::optional<QByteArray> next();

    // True once a frame has grown past the limit without closing; the buffer was cleared.
    bool overflowed() const { return overflowed_; }
    qsizetype buffered() const { return buffer_.size(); }
    void clear() { buffer_.clear(); }

private:
    void dropGarbage();

    QByteArray buffer_;
    qsizetype limit_;
    bool overflowed_ = false;
};

} // namespace wire
