// Both frame readers, the client's and the server's. Fed whole, in pieces and byte by byte,
// each gives the same messages; every message is the next piece of the input, opens with the
// mark, a command and the separator, and (a report aside) ends at the first mark after that.
#include "control_reader.h"
#include "frame.h"
#include "frame_reader.h"
#include "fuzz_check.h"
#include "wire_constants.h"

namespace {

using tavrin::server::ControlMessage;
using tavrin::server::ControlReader;

const QByteArray kReportStart = wire::kFrameMark + "9" + wire::kFieldSeparator;

struct ClientRun {
    std::vector<QByteArray> frames;
    bool overflowed = false;
};

ClientRun readAsClient(const std::vector<QByteArray> &pieces, qsizetype limit) {
    wire::FrameReader reader(limit);
    ClientRun run;
    for (const QByteArray &piece : pieces) {
        reader.feed(piece);
        while (auto frame = reader.next())
            run.frames.push_back(*frame);
    }
    run.overflowed = reader.overflowed();
    return run;
}

struct ServerRun {
    std::vector<QByteArray> frames;
    std::vector<int> commands;
    std::vector<QByteArray> reports; // raw bytes of each report, in order
    bool overflowed = false;

    void add(const ControlMessage &m) {
        frames.push_back(m.frame);
        commands.push_back(m.command);
        if (m.frame.startsWith(kReportStart))
            reports.push_back(m.reportRaw);
    }
    bool operator==(const ServerRun &o) const {
        return frames == o.frames && commands == o.commands && reports == o.reports && overflowed == o.overflowed;
    }
};

// As a session reads: every message as bytes come, then, once the peer stops, each report left
// unfinished and what follows it.
ServerRun readAsServer(const std::vector<QByteArray> &pieces, qsizetype limit) {
    ControlReader reader(wire::ScrambleParams{}, limit);
    ServerRun run;
    for (const QByteArray &piece : pieces) {
        reader.feed(piece);
        while (auto message = reader.next())
            run.add(*message);
    }
    while (auto report = reader.takeUnfinishedReport()) {
        run.add(*report);
        while (auto message = reader.next())
            run.add(*message);
    }
    run.overflowed = reader.overflowed();
    return run;
}

bool opensAFrame(const QByteArray &frame) {
    return wire::readFrameOpening(frame, 0).kind == wire::FrameOpening::Opens;
}

// Closed at the first mark after its opening, and nowhere before.
bool endsAtFirstMark(const QByteArray &frame) {
    const qsizetype close = frame.indexOf(wire::kFrameMark, wire::readFrameOpening(frame, 0).end);
    return close >= 0 && close + wire::kFrameMark.size() == frame.size();
}

void checkInOrder(const QByteArray &input, const std::vector<QByteArray> &frames) {
    qsizetype from = 0;
    for (const QByteArray &frame : frames) {
        const qsizetype at = input.indexOf(frame, from);
        FUZZ_CHECK(at >= 0);
        from = at + frame.size();
    }
}

void checkClient(const QByteArray &input, const ClientRun &run) {
    for (const QByteArray &frame : run.frames)
        FUZZ_CHECK(opensAFrame(frame) && endsAtFirstMark(frame));
    checkInOrder(input, run.frames);
}

void checkServer(const QByteArray &input, const ServerRun &run) {
    auto report = run.reports.begin();
    for (size_t i = 0; i < run.frames.size(); ++i) {
        const QByteArray &frame = run.frames[i];
        FUZZ_CHECK(opensAFrame(frame));
        if (frame.startsWith(kReportStart)) {
            FUZZ_CHECK(run.commands[i] == wire::ResultReport);
            FUZZ_CHECK(report->size() <= wire::kScrambleLimit && frame.mid(kReportStart.size()).startsWith(*report));
            ++report;
        } else {
            FUZZ_CHECK(endsAtFirstMark(frame));
            FUZZ_CHECK(run.commands[i] == wire::FrameCommand(frame));
        }
    }
    checkInOrder(input, run.frames);
}

} // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t *data, size_t size) {
    const QByteArray input(reinterpret_cast<const char *>(data), static_cast<qsizetype>(size));
    const std::vector<QByteArray> whole = {input};
    const std::vector<QByteArray> pieces = randomPieces(input);
    const std::vector<QByteArray> bytes = singleBytes(input);

    // Limits far above the input: how it was cut must not matter at all.
    const ClientRun client = readAsClient(whole, wire::FrameReader::kDefaultLimit);
    checkClient(input, client);
    FUZZ_CHECK(!client.overflowed || input.size() > wire::FrameReader::kDefaultLimit);
    for (const auto &cut : {pieces, bytes})
        FUZZ_CHECK(readAsClient(cut, wire::FrameReader::kDefaultLimit).frames == client.frames);

    const qsizetype serverLimit = std::max<qsizetype>(ControlReader::kDefaultLimit, 2 * input.size());
    const ServerRun server = readAsServer(whole, serverLimit);
    checkServer(input, server);
    FUZZ_CHECK(!server.overflowed);
    for (const auto &cut : {pieces, bytes})
        FUZZ_CHECK(readAsServer(cut, serverLimit) == server);

    // Small limits: overflowing may depend on the cuts, the shape of what comes out may not.
    for (const auto &cut : {whole, pieces, bytes}) {
        checkClient(input, readAsClient(cut, 64));
        checkServer(input, readAsServer(cut, 64));
    }
    return 0;
}
