/*
 * Feeds byte streams to ControlReader in pieces of many sizes and checks that the same messages
 * come out however the bytes were cut. The helpers follow one order: feed a piece, then call
 * next() until it gives nothing, and at the end, where a test needs it, take a report that is
 * still unfinished. Streams are built from frames and from reports scrambled with the reader's own
 * parameters, or with others so that they cannot be read. Around them stand stray bytes, marks
 * inside names and reports, and floods that must set the overflow flag.
 */
#include "control_reader.h"

#include "frame.h"
#include "simulator/simulated_client.h"
#include "wire_constants.h"

#include <gtest/gtest.h>
#include <functional>

using namespace tavrin::server;

namespace {

// Shared by the scrambling and by the readers. A reader finds the end of a report by unscrambling
// it, so both sides have to use the same values.
const wire::ScrambleParams kParams;

// The score is 300 seconds, 812 right and 9 wrong, and the tests look for the number 1001 and the
// 812 again after unscrambling. A long className makes the report outgrow the scrambler's limit.
QByteArray reportFor(const QByteArray &name, const QByteArray &className = "3") {
    const QByteArray plain = tavrin::sim::SimulatedClient::plainReport({"1001", name, className}, {300, 812, 9}, 1200);
    return wire::Scramble(plain, kParams);
}

// The first report, over a run of names, whose scrambled bytes pass `test`.
QByteArray findReport(const std::function<bool(const QByteArray &)> &test) {
    // Scrambled bytes cannot be chosen directly, so the name is varied (Li0, Li1, Li2 and on)
    // until the result has the wanted property. The names come in the same order on each run, and
    // the bound keeps an impossible test from looping for ever.
    for (int i = 0; i < 200000; ++i) {
        const QByteArray scrambled = reportFor("Li" + QByteArray::number(i));
        if (test(scrambled))
            return scrambled;
    }
    // An ASSERT cannot be used in a function that returns a value, so the failure is noted and the
    // caller goes on with an empty report.
    ADD_FAILURE() << "no such report";
    return {};
}

// Everything the reader gives for `stream` fed in pieces of `step` bytes (0: all at once).
std::vector<ControlMessage> readAll(const QByteArray &stream, qsizetype step, bool *overflowed = nullptr) {
    ControlReader reader(kParams);
    std::vector<ControlMessage> out;
    // With step 0 the whole stream is one piece. An empty stream gives a size of 0 too, but then
    // the loop below is not entered.
    const qsizetype size = step == 0 ? stream.size() : step;
    for (qsizetype at = 0; at < stream.size(); at += size) {
        // mid() stops at the end of the stream, so 10 bytes in steps of 7 are fed as 7 and 3.
        reader.feed(stream.mid(at, size));
        while (auto message = reader.next())
            out.push_back(*message);
    }
    if (overflowed)
        *overflowed = reader.overflowed();
    return out;
}

// Everything the reader gives for `stream` fed in two pieces cut at `cut`; a report still
// unfinished at the end is taken as the peer's silence would take it, then reading goes on.
std::vector<ControlMessage> readCutThenTake(const QByteArray &stream, qsizetype cut) {
    ControlReader reader(kParams);
    std::vector<ControlMessage> out;
    // A cut at 0 makes the first piece empty, so feeding nothing must do no harm either.
    for (const QByteArray &piece : {stream.left(cut), stream.mid(cut)}) {
        reader.feed(piece);
        while (auto message = reader.next())
            out.push_back(*message);
    }
    // Frames behind an unfinished report are held up by it. Once it is taken, next() has to be
    // called again or those frames would be missing from the list.
    if (auto report = reader.takeUnfinishedReport()) {
        out.push_back(*report);
        while (auto message = reader.next())
            out.push_back(*message);
    }
    return out;
}

// Comparing the frames as one list checks their number, order and bytes together.
std::vector<QByteArray> framesOf(const std::vector<ControlMessage> &messages) {
    std::vector<QByteArray> frames;
    for (const ControlMessage &m : messages)
        frames.push_back(m.frame);
    return frames;
}

const QByteArray mark = wire::kFrameMark;
const QByteArray sep = wire::kFieldSeparator;

TEST(ControlReader, FramesAfterStrayBytesComeOutAtEverySplit) {
    // The dot in such a name is the same two GBK bytes as the frame mark. The Identify frame
    // therefore ends at the first dot, and the rest of the name must be skipped as stray bytes.
    const QByteArray maryAnnSmith = "\xC2\xEA\xC0\xF6" + mark + "\xB0\xB2" + mark + "\xCA\xB7"; // 玛丽·安·史
    struct Stray {
        const char *label;
        QByteArray bytes;
        std::vector<QByteArray> frames; // what the stray bytes themselves give
    };
    const Stray strays[] = {
        {"lone mark", mark, {}},
        {"empty frame", mark + mark, {}},
        {"mark and a letter", mark + "x", {}},
        {"mark and a GBK character", mark + "\xB0\xA1", {}},
        {"GBK pair straddling to a mark", "\xB0\xA1\xA4\xA1", {}},
        {"garbage bytes", "\x01\x02 junk \xFF\xFE", {}},
        {"half a mark", "\xA1", {}},
        {"mark and digits without separator", mark + "12", {}},
        {"mark and a separator without a command", mark + sep, {}},
        {"mark, digits and a GBK byte", mark + "9\xB0\xA1", {}},
        {"mark, 9 and half a separator", mark + "9\xA1", {}},
        {"frame with marks in a name", wire::BuildFrame(wire::Identify, "1001" + sep + maryAnnSmith + sep + "3"),
         {mark + "2" + sep + "1001" + sep + "\xC2\xEA\xC0\xF6" + mark}},
    };
    const QByteArray version = wire::BuildFrame(wire::VersionCheck, "6.3.0");
    // A report that holds the mark is the hardest one to follow stray bytes: a reader that closed
    // it at the first mark would cut it short.
    const QByteArray scrambled = findReport([](const QByteArray &s) { return s.contains(mark); });
    const QByteArray report = wire::BuildFrame(wire::ResultReport, scrambled);
    const QByteArray start = wire::BuildFrame(wire::StartNotice, "127.0.0.1");
    for (const Stray &stray : strays) {
        // The same stray bytes are tried before the first frame and between two frames. Whatever
        // frames they give by themselves are expected at that same place.
        std::vector<QByteArray> strayFirst = stray.frames;
        strayFirst.insert(strayFirst.end(), {version, report, start});
        std::vector<QByteArray> strayBetween = {version};
        strayBetween.insert(strayBetween.end(), stray.frames.begin(), stray.frames.end());
        strayBetween.insert(strayBetween.end(), {report, start});
        const std::pair<QByteArray, std::vector<QByteArray>> streams[] = {
            {stray.bytes + version + report + start, strayFirst}, {version + stray.bytes + report + start, strayBetween}};
        for (const auto &[stream, expected] : streams) {
            // Cuts run over the whole stream, so they also fall inside marks, separators, command
            // digits and the report.
            for (qsizetype cut = 0; cut < stream.size(); ++cut) {
                const auto messages = readCutThenTake(stream, cut);
                // This has to be an ASSERT, since the index below is valid only when the list has
                // the expected length.
                ASSERT_EQ(framesOf(messages), expected) << stray.label << ", cut at " << cut;
                // In both streams the version and the stray frames come before the report. With a
                // lone mark that is 0 + 1 = 1, and with the cut name 1 + 1 = 2.
                EXPECT_EQ(messages[stray.frames.size() + 1].reportRaw, scrambled) << stray.label << ", cut at " << cut;
            }
        }
    }
}

TEST(ControlReader, ReportsHoldingMarkBytesAreReadWholeAtEverySplit) {
    const QByteArray withMark = findReport([](const QByteArray &s) { return s.contains(wire::kFrameMark); });
    // A separator inside the report and one at its very end are tested apart, because the latter
    // touches the closing mark.
    const QByteArray withSeparator =
        findReport([](const QByteArray &s) { return s.contains(wire::kFieldSeparator) && !s.endsWith(wire::kFieldSeparator); });
    const QByteArray endingInSeparator = findReport([](const QByteArray &s) { return s.endsWith(wire::kFieldSeparator); });
    const QByteArray after = wire::BuildFrame(wire::LockClient, "1001");
    for (const QByteArray &scrambled : {withMark, withSeparator, endingInSeparator}) {
        const QByteArray report = wire::BuildFrame(wire::ResultReport, scrambled);
        // Steps of 1 split each mark and separator, 2 and 7 shift the cuts along the stream, and 0
        // gives both frames at once.
        for (qsizetype step : {qsizetype(0), qsizetype(1), qsizetype(2), qsizetype(7)}) {
            const auto messages = readAll(report + after, step);
            ASSERT_EQ(messages.size(), 2u) << "step " << step;
            EXPECT_EQ(messages[0].command, wire::ResultReport);
            EXPECT_EQ(messages[0].frame, report);
            EXPECT_EQ(messages[0].reportRaw, scrambled);
            // The scan that came with the message is used here, so this also proves that the
            // reader unscrambled the report it cut out.
            const ResultRecord record = recordFromReport(messages[0].reportRaw, messages[0].reportScan);
            EXPECT_FALSE(record.unreadable) << record.problem.toStdString();
            EXPECT_EQ(record.number, "1001");
            EXPECT_EQ(record.right, 812);
            EXPECT_EQ(record.className, "3");
            EXPECT_EQ(messages[1].frame, after);
        }
    }
}

TEST(ControlReader, FramesSplitJoinedAndAmongGarbage) {
    const QByteArray a = wire::BuildFrame(wire::VersionCheck, "6.3.0");
    // The separators are written out as bytes. The 3 stands in a literal of its own, or it would
    // be taken as part of the hex escape.
    const QByteArray b = wire::BuildFrame(wire::Identify, "1001\xA1\xACLi\xA1\xAC" "3");
    const QByteArray c = wire::BuildFrame(99, "x");
    struct Case {
        const char *label;
        QByteArray stream;
        std::vector<int> commands;
    };
    // In the last row the second frame lacks one byte of its closing mark, so just the first may
    // come out.
    const Case cases[] = {
        {"joined", a + b + c, {1, 2, 99}},
        {"garbage before and between", "junk" + a + "\x01\x02" + b, {1, 2}},
        {"half a mark before a frame", "\xA1" + a, {1}},
        {"unknown command kept for the dispatcher", c, {99}},
        {"a command that is no number opens no frame", "\xA1\xA4x\xA1\xAC\xA1\xA4", {}},
        {"unclosed frame waits", a + b.left(b.size() - 1), {1}},
    };
    for (const Case &k : cases) {
        for (qsizetype step : {qsizetype(0), qsizetype(1), qsizetype(3)}) {
            std::vector<int> commands;
            for (const ControlMessage &m : readAll(k.stream, step))
                commands.push_back(m.command);
            EXPECT_EQ(commands, k.commands) << k.label << ", step " << step;
        }
    }
}

// 3,000 stray bytes before a frame must be put up with, while 5,000 must overflow, whether they
// are garbage or a frame that does not close.
TEST(ControlReader, EndlessFramesAndGarbageFloodsOverflow) {
    bool overflowed = false;
    readAll(wire::kFrameMark + "1" + wire::kFieldSeparator + QByteArray(5000, 'x'), 512, &overflowed);
    EXPECT_TRUE(overflowed) << "endless frame";
    readAll(QByteArray(5000, 'z'), 100, &overflowed);
    EXPECT_TRUE(overflowed) << "garbage flood";
    // readAll writes the flag anew on each run, so the true left by the flood cannot leak into
    // this check.
    readAll(QByteArray(3000, 'z') + wire::BuildFrame(1, "6.3.0"), 100, &overflowed);
    EXPECT_FALSE(overflowed) << "some garbage is only skipped";
}

TEST(ControlReader, ReportThatNeverCompletesIsTakenAsItStands) {
    // Scrambled with other values: it never shows seven fields, so it waits for the caller.
    wire::ScrambleParams other;
    other.key = 1;
    const QByteArray plain = tavrin::sim::SimulatedClient::plainReport({"7", "Wu", "2"}, {60, 50, 1}, 500);
    const QByteArray scrambled = wire::Scramble(plain, other);
    ControlReader reader(kParams);
    reader.feed(wire::BuildFrame(wire::ResultReport, scrambled));
    // The closing mark has arrived, yet nothing comes out: without seven readable fields the mark
    // could just as well be part of the report.
    EXPECT_FALSE(reader.next().has_value());
    ASSERT_TRUE(reader.hasUnfinishedReport());
    const auto message = reader.takeUnfinishedReport();
    ASSERT_TRUE(message.has_value());
    // The end of such a report is unknown, so the raw bytes need only begin with the scrambled
    // ones.
    EXPECT_TRUE(message->reportRaw.startsWith(scrambled));
    const ResultRecord record = recordFromReport(message->reportRaw, message->reportScan);
    EXPECT_TRUE(record.unreadable);
    // Taking the report also clears it, so it cannot be handed out twice.
    EXPECT_FALSE(reader.hasUnfinishedReport());
}

TEST(ControlReader, ReportThatNeverUnscramblesEndsWhereAReportCanAndLaterFramesComeOut) {
    wire::ScrambleParams other;
    other.key = 1;
    QByteArray wrong; // scrambled with other values, holding no mark of its own
    // The empty check makes the first pass run. Names are then varied until the bytes hold no
    // mark, so that the one mark after them is the closing one.
    for (int i = 0; wrong.isEmpty() || wrong.contains(mark); ++i)
        wrong = wire::Scramble(tavrin::sim::SimulatedClient::plainReport({"7", "Wu" + QByteArray::number(i), "2"},
                                                                         {60, 50, 1}, 500),
                               other);
    const QByteArray wrongFrame = wire::BuildFrame(wire::ResultReport, wrong);
    // The first five bytes are the mark (2), the digit 9 (1) and the separator (2), and the last
    // two are the closing mark: 5 + 2 = 7.
    const QByteArray wrongPayload = wrongFrame.mid(5, wrongFrame.size() - 7);
    const QByteArray start = wire::BuildFrame(wire::StartNotice, "127.0.0.1");
    const QByteArray lock = wire::BuildFrame(wire::LockClient, "1001");
    // With one-digit commands the start frame is 16 bytes and a lock frame 11, so these come to at
    // least 16 + 8 × 11 = 104 bytes, more than one scrambled report can fill.
    const std::vector<QByteArray> pastOneHundred = {start, lock, lock, lock, lock, lock, lock, lock, lock};
    const QByteArray cut = reportFor("Li", QByteArray(80, 'c')); // 100 bytes without its seven fields
    const QByteArray good = wire::BuildFrame(wire::ResultReport, reportFor("Li"));
    struct Case {
        const char *label;
        QByteArray report; // the report's message as it should come out
        QByteArray raw;    // the report's bytes as kept
        QByteArray junk;   // stray bytes the peer sent after it
        std::vector<QByteArray> after;
    };
    // For the peer gone in the middle, 12 bytes of the frame were sent, which leaves 12 - 5 = 7
    // bytes of report.
    const Case cases[] = {
        {"then a frame", wrongFrame, wrongPayload, {}, {start}},
        {"then frames past 100 bytes", wrongFrame, wrongPayload, {}, pastOneHundred},
        {"then junk and a frame", wrongFrame, wrongPayload, "junk", {start}},
        {"then a readable report", wrongFrame, wrongPayload, {}, {good, start}},
        {"without its closing mark", wrongFrame.left(5) + wrong, wrong, {}, pastOneHundred},
        {"peer gone in the middle", wrongFrame.left(12), wrongFrame.mid(5, 7), {}, {}},
        {"cut at 100 bytes as a client sends it", wire::BuildFrame(wire::ResultReport, cut), cut, {}, {start}},
    };
    for (const Case &k : cases) {
        QByteArray stream = k.report + k.junk;
        // The junk goes into the stream but not into the expected list: it must be dropped without
        // being added to the report.
        std::vector<QByteArray> expected = {k.report};
        for (const QByteArray &frame : k.after) {
            stream += frame;
            expected.push_back(frame);
        }
        for (qsizetype at = 0; at < stream.size(); ++at) {
            const auto messages = readCutThenTake(stream, at);
            ASSERT_EQ(framesOf(messages), expected) << k.label << ", cut at " << at;
            EXPECT_EQ(messages[0].reportRaw, k.raw) << k.label << ", cut at " << at;
        }
    }
}

TEST(ControlReader, ReportCutAtOneHundredBytesIsFlagged) {
    // A class of 80 bytes pushes the plain report past the scrambler's 100 bytes.
    const QByteArray scrambled = reportFor("Li", QByteArray(80, 'c'));
    ASSERT_EQ(scrambled.size(), wire::kScrambleLimit);
    const QByteArray frame = wire::BuildFrame(wire::ResultReport, scrambled);
    // readAll does not take unfinished reports, so the reader itself must end this one at 100
    // bytes, though the seven fields are not all there. Otherwise the frame after it would not
    // come out.
    const auto messages = readAll(frame + wire::BuildFrame(wire::StartNotice, "x"), 1);
    ASSERT_EQ(messages.size(), 2u);
    EXPECT_EQ(messages[0].reportRaw, scrambled);
    const ResultRecord record = recordFromReport(messages[0].reportRaw, messages[0].reportScan);
    EXPECT_TRUE(record.unreadable);
    EXPECT_EQ(record.number, "1001"); // what could be read is kept
    EXPECT_EQ(messages[1].command, wire::StartNotice);
}

TEST(ControlReader, SevenFieldsWithNonNumbersAreFlagged) {
    const QByteArray sep = wire::kFieldSeparator;
    const QByteArray plain = "1001" + sep + "Li" + sep + "abc" + sep + "1" + sep + "2" + sep + "3" + sep + "4" + sep;
    const QByteArray scrambled = wire::Scramble(plain, kParams);
    const ReportScan scan = scanReport(scrambled, kParams);
    // The scan just finds seven fields and so the end of the report. Whether the fields make sense
    // is judged later by recordFromReport, which must refuse "abc" as a number.
    EXPECT_EQ(scan.length, scrambled.size());
    EXPECT_TRUE(recordFromReport(scrambled, scan).unreadable);
}

} // namespace
