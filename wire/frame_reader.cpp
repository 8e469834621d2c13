/*
 * Turns buffered stream bytes into frames, one per call to next(), working on the front of
 * buffer_. Each round discards what lies ahead of the first mark, lets readFrameOpening judge that
 * mark, then looks for the closing one. No scan position is kept between calls, so a waiting frame
 * is judged again from its start after more bytes are fed.
 */
#include "frame_reader.h"

#include "wire_constants.h"

#include <algorithm>

namespace wire {

FrameOpening readFrameOpening(const QByteArray &bytes, qsizetype at) {
    const qsizetype size = bytes.size();
    // Near the end of the input just the bytes present are compared, so a lone A1 counts as half a
    // mark and asks for more.
    const qsizetype markBytes = std::min(size - at, kFrameMark.size());
    if (bytes.mid(at, markBytes) != kFrameMark.left(markBytes))
        return {FrameOpening::OpensNothing};
    qsizetype i = at + kFrameMark.size();
    if (i >= size)
        return {FrameOpening::NeedsMore};
    const qsizetype command = i;
    while (i < size && bytes[i] >= '0' && bytes[i] <= '9')
        ++i;
    if (i == size)
        return {FrameOpening::NeedsMore};
    if (i == command || bytes[i] != kFieldSeparator[0])
        return {FrameOpening::OpensNothing};
    if (i + 1 == size)
        return {FrameOpening::NeedsMore};
    if (bytes[i + 1] != kFieldSeparator[1])
        return {FrameOpening::OpensNothing};
    return {FrameOpening::Opens, i + kFieldSeparator.size()};
}

void FrameReader::dropGarbage() {
    const qsizetype mark = buffer_.indexOf(kFrameMark);
    if (mark > 0) {
        buffer_.remove(0, mark);
    } else if (mark < 0) {
        // Keep a last A1: it may be the first half of a mark still in flight.
        const bool halfMark = buffer_.endsWith(kFrameMark.left(1));
        buffer_ = halfMark ? kFrameMark.left(1) : QByteArray();
    }
}

void FrameReader::checkLimit() {
    if (buffer_.size() > limit_) {
        overflowed_ = true;
        buffer_.clear();
    }
}

std::optional<QByteArray> FrameReader::next() {
    for (;;) {
        dropGarbage();
        if (!buffer_.startsWith(kFrameMark))
            return std::nullopt;
        const FrameOpening opening = readFrameOpening(buffer_, 0);
        if (opening.kind == FrameOpening::OpensNothing) {
            // Both bytes can go: the second, A4, cannot begin another mark. The buffer shrinks
            // each time, so the loop ends.
            buffer_.remove(0, kFrameMark.size());
            continue;
        }
        // The closing mark is searched at every byte position after the opening.
        const qsizetype close = opening.kind == FrameOpening::Opens ? buffer_.indexOf(kFrameMark, opening.end) : -1;
        if (close < 0) {
            // The limit applies while a frame is still open; at exactly limit_ bytes it goes on
            // waiting.
            checkLimit();
            return std::nullopt;
        }
        QByteArray frame = buffer_.left(close + kFrameMark.size());
        buffer_.remove(0, frame.size());
        return frame;
    }
}

} // namespace wire
