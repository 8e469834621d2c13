#include "control_reader.h"

#include "frame.h"
#include "frame_reader.h"
#include "wire_constants.h"

#include <algorithm>

namespace tavrin::server {
namespace {

const QByteArray kReportStart = wire::kFrameMark + QByteArray::number(wire::ResultReport) + wire::kFieldSeparator;

// A report's scrambled part is at most 100 bytes, then an optional separator and the closing
// mark: the mark cannot start later than this in the bytes after ·9‖.
constexpr qsizetype kLastReportClose = wire::kScrambleLimit + 2;

enum class Match { Whole, Partial, None };

// Whether `pair` stands at `at`; Partial when the bytes there end before it could be told.
Match pairAt(const QByteArray &bytes, qsizetype at, const QByteArray &pair) {
    const qsizetype have = std::min(bytes.size() - at, pair.size());
    if (bytes.mid(at, have) != pair.left(have))
        return Match::None;
    return have == pair.size() ? Match::Whole : Match::Partial;
}

// Offsets into the bytes after ·9‖: the scrambled bytes the report keeps, and where its
// message ends (after its closing mark, or where that mark is missing).
struct ReportBounds {
    qsizetype raw;
    qsizetype end;
};

ReportBounds closedAt(qsizetype mark) {
    return {std::min<qsizetype>(mark, wire::kScrambleLimit), mark + wire::kFrameMark.size()};
}
ReportBounds unclosedAt(qsizetype end) { return {std::min<qsizetype>(end, wire::kScrambleLimit), end}; }

// A report that unscrambled to seven fields ends with them, an optional separator and the mark.
std::optional<ReportBounds> readableReportBounds(const QByteArray &body, qsizetype length, bool moreMayCome) {
    qsizetype at = length;
    const Match separator = pairAt(body, at, wire::kFieldSeparator);
    if (separator == Match::Partial && moreMayCome)
        return std::nullopt;
    if (separator == Match::Whole)
        at += wire::kFieldSeparator.size();
    switch (pairAt(body, at, wire::kFrameMark)) {
    case Match::Whole:
        return ReportBounds{length, at + wire::kFrameMark.size()};
    case Match::Partial:
        if (moreMayCome)
            return std::nullopt;
        break;
    case Match::None:
        break;
    }
    return ReportBounds{length, at}; // no closing mark where it belongs: what follows is read as usual
}

// A report that never showed seven fields may end at any mark up to kLastReportClose; its bytes
// may hold marks too. It ends at the first mark that the next frame follows (or the end of the
// bytes, once no more come). A mark that opens a frame itself shows that the report ended
// before it. A mark at 100 bytes or later closes a report cut there, as the client sends it.
std::optional<ReportBounds> unreadableReportBounds(const QByteArray &body, bool moreMayCome) {
    qsizetype lastMark = -1;
    for (qsizetype at = 0; at <= kLastReportClose && at + 1 < body.size(); ++at) {
        if (pairAt(body, at, wire::kFrameMark) != Match::Whole)
            continue;
        if (at >= wire::kScrambleLimit)
            return closedAt(at);
        switch (wire::readFrameOpening(body, at + wire::kFrameMark.size()).kind) {
        case wire::FrameOpening::Opens:
            return closedAt(at);
        case wire::FrameOpening::NeedsMore:
            if (moreMayCome)
                return std::nullopt;
            return closedAt(at);
        case wire::FrameOpening::OpensNothing:
            break;
        }
        const wire::FrameOpening own = wire::readFrameOpening(body, at);
        if (own.kind == wire::FrameOpening::Opens)
            return lastMark >= 0 ? closedAt(lastMark) : unclosedAt(at);
        if (own.kind == wire::FrameOpening::NeedsMore && moreMayCome)
            return std::nullopt;
        lastMark = at;
    }
    if (moreMayCome && body.size() < kLastReportClose + wire::kFrameMark.size())
        return std::nullopt;
    if (lastMark >= 0)
        return closedAt(lastMark);
    return unclosedAt(std::min<qsizetype>(body.size(), wire::kScrambleLimit));
}

} // namespace

void ControlReader::drop(qsizetype count) {
    buffer_.remove(0, count);
    droppedBytes_ += count;
    if (droppedBytes_ > limit_)
        overflowed_ = true;
}

void ControlReader::dropBytesBeforeMark() {
    const qsizetype mark = buffer_.indexOf(wire::kFrameMark);
    if (mark >= 0)
        drop(mark);
    else // keep a last A1: it may be the first half of a mark still in flight
        drop(buffer_.endsWith(wire::kFrameMark.left(1)) ? buffer_.size() - 1 : buffer_.size());
}

void ControlReader::checkLimit() {
    if (buffer_.size() > limit_) {
        overflowed_ = true;
        buffer_.clear();
    }
}

std::optional<ControlMessage> ControlReader::next() {
    while (!overflowed_) {
        dropBytesBeforeMark();
        if (overflowed_ || !buffer_.startsWith(wire::kFrameMark))
            return std::nullopt;
        const wire::FrameOpening opening = wire::readFrameOpening(buffer_, 0);
        if (opening.kind == wire::FrameOpening::OpensNothing) {
            drop(wire::kFrameMark.size());
            continue;
        }
        if (opening.kind == wire::FrameOpening::NeedsMore) {
            checkLimit();
            return std::nullopt;
        }
        if (opening.end == kReportStart.size() && buffer_.startsWith(kReportStart))
            return nextReport(true);

        const qsizetype close = buffer_.indexOf(wire::kFrameMark, opening.end);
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
    return std::nullopt;
}

// The report at the start of the buffer, once its end can be told. A report that does not
// unscramble waits for 100 bytes (a whole report is shorter) or for the peer to stop.
std::optional<ControlMessage> ControlReader::nextReport(bool moreMayCome) {
    const QByteArray body = buffer_.mid(kReportStart.size());
    ReportScan scan = scanReport(body, params_);
    std::optional<ReportBounds> bounds;
    if (scan.length >= 0)
        bounds = readableReportBounds(body, scan.length, moreMayCome);
    else if (!moreMayCome || body.size() >= wire::kScrambleLimit)
        bounds = unreadableReportBounds(body, moreMayCome);
    if (!bounds) {
        checkLimit();
        return std::nullopt;
    }
    ControlMessage message;
    message.command = wire::ResultReport;
    message.frame = buffer_.left(kReportStart.size() + bounds->end);
    message.reportRaw = body.left(bounds->raw);
    // Only the report's own bytes: a damaged one keeps what its fields show, nothing behind it.
    message.reportScan = scan.length >= 0 ? scan : scanReport(message.reportRaw, params_);
    buffer_.remove(0, message.frame.size());
    return message;
}

bool ControlReader::hasUnfinishedReport() const {
    return !overflowed_ && buffer_.startsWith(kReportStart);
}

std::optional<ControlMessage> ControlReader::takeUnfinishedReport() {
    if (!hasUnfinishedReport())
        return std::nullopt;
    return nextReport(false);
}

} // namespace tavrin::server
