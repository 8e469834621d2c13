#include "control_reader.h"

#include "frame.h"
#include "wire_constants.h"

namespace tavrin::server {
namespace {

const QByteArray kReportStart = wire::kFrameMark + QByteArray::number(wire::ResultReport) + wire::kFieldSeparator;

} // namespace

void ControlReader::dropBytesBeforeMark() {
    const qsizetype mark = buffer_.indexOf(wire::kFrameMark);
    qsizetype drop = mark;
    if (mark < 0) // keep a last A1: it may be the first half of a mark still in flight
        drop = buffer_.endsWith(wire::kFrameMark.left(1)) ? buffer_.size() - 1 : buffer_.size();
    buffer_.remove(0, drop);
    droppedBytes_ += drop;
    if (droppedBytes_ > limit_)
        overflowed_ = true;
}

void ControlReader::checkLimit() {
    if (buffer_.size() > limit_) {
        overflowed_ = true;
        buffer_.clear();
    }
}

std::optional<ControlMessage> ControlReader::next() {
    if (overflowed_)
        return std::nullopt;
    dropBytesBeforeMark();
    if (overflowed_ || !buffer_.startsWith(wire::kFrameMark))
        return std::nullopt;
    if (buffer_.size() < kReportStart.size() && kReportStart.startsWith(buffer_))
        return std::nullopt; // cannot tell a report from other messages yet
    if (buffer_.startsWith(kReportStart))
        return nextReport();

    const qsizetype close = buffer_.indexOf(wire::kFrameMark, 2);
    if (close < 0) {
        checkLimit();
        return std::nullopt;
    }
    ControlMessage message;
    message.frame = buffer_.left(close + wire::kFrameMark.size());
    message.command = wire::FrameCommand(message.frame);
    buffer_.remove(0, message.frame.size());
    return message;
}

std::optional<ControlMessage> ControlReader::nextReport() {
    const QByteArray body = buffer_.mid(kReportStart.size());
    const ReportScan scan = scanReport(body, params_);
    if (scan.length >= 0)
        return cutAt(kReportStart.size() + scan.length, body.left(scan.length), scan);
    if (body.size() >= wire::kScrambleLimit) // cut at 100 bytes without its seven fields
        return cutAt(kReportStart.size() + wire::kScrambleLimit, body.left(wire::kScrambleLimit), scan);
    return std::nullopt;
}

// The report's bytes are known; its message ends at the first closing mark after them.
std::optional<ControlMessage> ControlReader::cutAt(qsizetype reportEnd, const QByteArray &raw,
                                                   const ReportScan &scan) {
    const qsizetype close = buffer_.indexOf(wire::kFrameMark, reportEnd);
    if (close < 0) {
        checkLimit();
        return std::nullopt;
    }
    ControlMessage message;
    message.command = wire::ResultReport;
    message.frame = buffer_.left(close + wire::kFrameMark.size());
    message.reportRaw = raw;
    message.reportScan = scan;
    buffer_.remove(0, message.frame.size());
    return message;
}

bool ControlReader::hasUnfinishedReport() const {
    return !overflowed_ && buffer_.startsWith(kReportStart);
}

std::optional<ControlMessage> ControlReader::takeUnfinishedReport() {
    if (!hasUnfinishedReport())
        return std::nullopt;
    QByteArray raw = buffer_.mid(kReportStart.size());
    if (raw.endsWith(wire::kFrameMark))
        raw.chop(wire::kFrameMark.size());
    ControlMessage message;
    message.command = wire::ResultReport;
    message.frame = buffer_;
    message.reportScan = scanReport(raw, params_);
    // Seven fields without a closing mark after them: the peer went away after a whole report.
    message.reportRaw = message.reportScan.length >= 0 ? raw.left(message.reportScan.length) : raw;
    buffer_.clear();
    return message;
}

} // namespace tavrin::server
