#pragma once
// The server's reading of what a client sends on the control channel. A result report (command 9)
// is read by unscrambling byte by byte until its seventh plain separator, since its scrambled
// bytes may hold the frame's own mark and separator; every other message ends at its closing mark.
// A mark that opens no message (no command number and separator after it) counts as garbage.
#include "scramble.h"

#include <QByteArray>
#include <QList>
#include <optional>

namespace tavrin::test {

struct ClientFrame {
    QByteArray raw;           // the whole message as it came
    int command = 0;
    QList<QByteArray> report; // command 9: the unscrambled fields, without their separators
};

class ClientFrameReader {
public:
    explicit ClientFrameReader(const wire::ScrambleParams &params = {}) : params_(params) {}

    void feed(const QByteArray &bytes) { buffer_ += bytes; }
    std::optional<ClientFrame> next();

    // Bytes that did not belong to any message, and reports that were not framed as documented.
    QByteArray garbage;
    QList<QByteArray> malformed;

private:
    std::optional<ClientFrame> nextReport();

    QByteArray buffer_;
    wire::ScrambleParams params_;
};

} // namespace tavrin::test
