#pragma once
// Cuts the control channel's byte stream into messages, whatever TCP did to their boundaries.
// A message opens with the mark, a command number and the separator; a mark that opens nothing
// is skipped with the bytes after it up to the next mark. A result report is read by unscrambling
// (its bytes may hold the closing mark); every other message ends at the first closing mark.
// The buffer is bounded: a peer that sends an endless message or a flood of bytes outside any
// message is reported as overflowed.
#include "result_report.h"
#include "scramble.h"

#include <QByteArray>
#include <optional>

namespace tavrin::server {

struct ControlMessage {
    int command = 0;        // 0 when unreadable
    QByteArray frame;       // the whole message as received
    QByteArray reportRaw;   // command 9 only: the scrambled bytes
    ReportScan reportScan;  // command 9 only: what unscrambling found
};

class ControlReader {
public:
    // Nothing a client of ours sends comes near this; a longer message is hostile or broken.
    static constexpr qsizetype kDefaultLimit = 4096;

    explicit ControlReader(const wire::ScrambleParams &params, qsizetype limit = kDefaultLimit)
        : params_(params), limit_(limit) {}

    void feed(const QByteArray &bytes) { buffer_ += bytes; }
    std::optional<ControlMessage> next();

    // A report whose seven fields never came (wrong scrambler values, a damaged or cut report):
    // once the peer has gone quiet or away, it is taken as it stands, up to the closing mark where
    // a report can end. What follows it stays for next().
    bool hasUnfinishedReport() const;
    std::optional<ControlMessage> takeUnfinishedReport();

    bool overflowed() const { return overflowed_; }

private:
    void drop(qsizetype count);
    void dropBytesBeforeMark();
    std::optional<ControlMessage> nextReport(bool moreMayCome);
    void checkLimit();

    QByteArray buffer_;
    wire::ScrambleParams params_;
    qsizetype limit_;
    qsizetype droppedBytes_ = 0;
    bool overflowed_ = false;
};

} // namespace tavrin::server
