#include "frame_reader.h"

#include "wire_constants.h"

namespace wire {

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

std::optional<QByteArray> FrameReader::next() {
    dropGarbage();
    if (!buffer_.startsWith(kFrameMark))
        return std::nullopt;
    // The closing mark is searched from the third byte on, at every byte position.
    const qsizetype close = buffer_.indexOf(kFrameMark, 2);
    if (close < 0) {
        if (buffer_.size() > limit_) {
            overflowed_ = true;
            buffer_.clear();
        }
        return std::nullopt;
    }
    QByteArray frame = buffer_.left(close + kFrameMark.size());
    buffer_.remove(0, frame.size());
    return frame;
}

} // namespace wire
