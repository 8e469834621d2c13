#pragma once
// Cuts a TCP byte stream into control messages. TCP keeps no message boundaries, so bytes
// are buffered until a whole ·…· frame is there; a partial frame waits for the next read.
#include <QByteArray>
#include <optional>

namespace wire {

// Whether the bytes from `at` open a frame: the mark, a command number in ASCII digits, the
// separator, as every peer writes them. A mark followed by anything else (another mark, a letter,
// a GBK byte) opens nothing: it is garbage or the last byte of one GBK character and the first of
// the next, and pairing it with the next mark would lose every later frame.
struct FrameOpening {
    enum Kind { Opens, OpensNothing, NeedsMore } kind;
    qsizetype end = -1; // Opens: just after the separator, where the payload starts
};
FrameOpening readFrameOpening(const QByteArray &bytes, qsizetype at);

class FrameReader {
public:
    // A frame longer than this is never complete for a peer of ours; it is dropped.
    static constexpr qsizetype kDefaultLimit = 64 * 1024;

    explicit FrameReader(qsizetype limit = kDefaultLimit) : limit_(limit) {}

    void feed(const QByteArray &bytes) { buffer_ += bytes; }

    // The next complete frame, opening and closing mark included. Bytes that open no frame
    // are dropped up to the next mark. A frame ends at the first mark after its opening.
    std::optional<QByteArray> next();

    // True once a frame has grown past the limit without closing; the buffer was cleared.
    bool overflowed() const { return overflowed_; }
    qsizetype buffered() const { return buffer_.size(); }
    void clear() { buffer_.clear(); }

private:
    void dropGarbage();
    void checkLimit();

    QByteArray buffer_;
    qsizetype limit_;
    bool overflowed_ = false;
};

} // namespace wire
