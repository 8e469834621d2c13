/*
 * Cuts the bytes collected by feed() into whole client messages. next() moves whatever stands
 * before an opening mark into garbage, hands reports to nextReport() and ends other messages at
 * their next mark. Both return nothing and leave an unfinished message in the buffer, so a caller
 * may feed single bytes and should repeat next() until it comes back empty.
 */
#include "client_frame_reader.h"

#include "frame.h"
#include "frame_reader.h"
#include "wire_constants.h"

namespace tavrin::test {
namespace {

constexpr int kReportFields = 7;

} // namespace

std::optional<ClientFrame> ClientFrameReader::next() {
    for (;;) {
        const qsizetype mark = buffer_.indexOf(wire::kFrameMark);
        if (mark != 0) {
            // Without a whole mark, a last byte that could be its first half stays, because the
            // second half may come with the next feed.
            const qsizetype keep =
                mark < 0 ? (buffer_.endsWith(wire::kFrameMark.left(1)) ? 1 : 0) : buffer_.size() - mark;
            garbage += buffer_.left(buffer_.size() - keep);
            buffer_.remove(0, buffer_.size() - keep);
        }
        if (!buffer_.startsWith(wire::kFrameMark))
            return std::nullopt;
        const wire::FrameOpening opening = wire::readFrameOpening(buffer_, 0);
        if (opening.kind == wire::FrameOpening::NeedsMore)
            return std::nullopt;
        if (opening.kind == wire::FrameOpening::Opens)
            break;
        garbage += wire::kFrameMark; // a mark that opens no message
        buffer_.remove(0, wire::kFrameMark.size());
    }
    const QByteArray reportHead = wire::kFrameMark + "9" + wire::kFieldSeparator;
    if (buffer_.startsWith(reportHead))
        return nextReport();
    const qsizetype close = buffer_.indexOf(wire::kFrameMark, 2);
    if (close < 0)
        return std::nullopt;
    ClientFrame frame;
    frame.raw = buffer_.left(close + 2);
    frame.command = wire::FrameCommand(frame.raw);
    buffer_.remove(0, frame.raw.size());
    return frame;
}

std::optional<ClientFrame> ClientFrameReader::nextReport() {
    const qsizetype start = 5; // after ·9‖
    // Started afresh on each call: an unfinished report is decoded again from its first byte, so
    // no half-advanced state outlives a return.
    wire::Unscrambler unscrambler(params_);
    QByteArray plain;
    int separators = 0;
    qsizetype end = start;
    while (separators < kReportFields && end - start < wire::kScrambleLimit) {
        if (end >= buffer_.size())
            return std::nullopt;
        plain += static_cast<char>(unscrambler.next(static_cast<unsigned char>(buffer_[end++])));
        if (plain.endsWith(wire::kFieldSeparator))
            ++separators;
    }
    const QByteArray scrambled = buffer_.mid(start, end - start);
    // Scrambled bytes that happen to end in a separator are followed by the mark alone, so the
    // tail is 2 bytes then and 4 otherwise.
    const QByteArray tail =
        (scrambled.endsWith(wire::kFieldSeparator) ? QByteArray() : wire::kFieldSeparator) + wire::kFrameMark;
    if (buffer_.size() < end + tail.size())
        return std::nullopt;
    ClientFrame frame;
    frame.command = wire::ResultReport;
    frame.raw = buffer_.left(end + tail.size());
    buffer_.remove(0, frame.raw.size());
    // The frame has already left the buffer, so a bad closing is recorded without blocking later
    // messages.
    if (!frame.raw.endsWith(tail))
        malformed << frame.raw;
    for (qsizetype from = 0; from < plain.size();) {
        const qsizetype sep = plain.indexOf(wire::kFieldSeparator, from);
        if (sep < 0) {
            frame.report << plain.mid(from);
            break;
        }
        frame.report << plain.mid(from, sep - from);
        from = sep + 2;
    }
    return frame;
}

} // namespace tavrin::test
