// The scripted server must read reports whose scrambled bytes hold the frame's own mark and
// separator, or it would judge the client wrongly.
#include "client_frame_reader.h"
#include "frame.h"
#include "scramble.h"
#include "wire_constants.h"

#include <gtest/gtest.h>

namespace tavrin::test {
namespace {

// Checks the reader with reports made by the real scrambler, with stray marks and with a report
// whose closing is broken. Helpers build the plain fields and search for values whose scrambled
// form holds an awkward byte pair, so no scrambled bytes are written down here. The first two
// tests put another message behind the difficult bytes, which shows that the reader stops at the
// right place.
QList<QByteArray> fieldsFor(int seconds) {
    return {"1001", "Li", QByteArray::number(seconds), "427", "3", "900", "3"};
}

// The last field gets its separator too, since the reader counts seven of them: one second gives
// 1001‖Li‖1‖427‖3‖900‖3‖.
QByteArray plainReport(const QList<QByteArray> &fields) {
    QByteArray plain;
    for (const QByteArray &field : fields)
        plain += field + wire::kFieldSeparator;
    return plain;
}

// The first report, counting the seconds up, whose scrambled bytes satisfy wanted.
QList<QByteArray> findReport(const std::function<bool(const QByteArray &)> &wanted) {
    for (int seconds = 0; seconds < 200000; ++seconds)
        if (wanted(wire::Scramble(plainReport(fieldsFor(seconds)))))
            return fieldsFor(seconds);
    // An empty list fails the size check of seven in the test, so a search without a hit cannot
    // pass unnoticed.
    return {};
}

TEST(ClientFrameReader, ReportsHoldingMarkAndSeparatorBytesAreReadWhole) {
    const QList<QList<QByteArray>> reports = {
        findReport([](const QByteArray &s) { return s.contains(wire::kFrameMark); }),
        findReport([](const QByteArray &s) { return s.contains(wire::kFieldSeparator); }),
        findReport([](const QByteArray &s) { return s.endsWith(wire::kFieldSeparator); }),
    };
    const QByteArray next = wire::BuildFrame(12, "127.0.0.1");
    for (const QList<QByteArray> &fields : reports) {
        ASSERT_EQ(fields.size(), 7);
        const QByteArray report = wire::BuildFrame(wire::ResultReport, wire::Scramble(plainReport(fields)));
        const QByteArray stream = report + next;
        ClientFrameReader whole;
        whole.feed(stream);
        const auto first = whole.next();
        ASSERT_TRUE(first);
        EXPECT_EQ(first->raw, report);
        EXPECT_EQ(first->report, fields);
        EXPECT_EQ(whole.next()->raw, next);
        ClientFrameReader bytes;
        QList<ClientFrame> frames;
        // Byte by byte, each message must come out exactly once, however often next() was asked
        // while it was incomplete.
        for (const char b : stream) {
            bytes.feed(QByteArray(1, b));
            while (auto frame = bytes.next())
                frames << *frame;
        }
        ASSERT_EQ(frames.size(), 2);
        EXPECT_EQ(frames[0].report, fields);
        EXPECT_TRUE(bytes.garbage.isEmpty() && bytes.malformed.isEmpty());
    }
}

TEST(ClientFrameReader, AMarkThatOpensNoMessageIsGarbageAndTheNextMessageComesOut) {
    const QByteArray mark = wire::kFrameMark;
    const QByteArray next = wire::BuildFrame(12, "127.0.0.1");
    // The last case has a command number but no separator before the following mark, so its mark
    // opens nothing either.
    for (const QByteArray &stray : {mark, mark + mark, mark + "x", QByteArray("\xB0\xA1\xA4\xA1"), mark + "12"}) {
        ClientFrameReader reader;
        QList<QByteArray> frames;
        for (const char b : stray + next) {
            reader.feed(QByteArray(1, b));
            while (auto frame = reader.next())
                frames << frame->raw;
        }
        EXPECT_EQ(frames, QList<QByteArray>{next}) << stray.toHex().toStdString();
        EXPECT_EQ(reader.garbage, stray) << stray.toHex().toStdString();
    }
}

TEST(ClientFrameReader, AReportWithoutItsClosingIsFlagged) {
    const QByteArray scrambled = wire::Scramble(plainReport(fieldsFor(1)));
    ClientFrameReader reader;
    // The "xx" takes the two bytes of the separator, so the length fits and only the comparison
    // with the expected tail fails; the report is still returned.
    reader.feed(wire::kFrameMark + "9" + wire::kFieldSeparator + scrambled + "xx" + wire::kFrameMark);
    ASSERT_TRUE(reader.next());
    EXPECT_EQ(reader.malformed.size(), 1);
}

} // namespace
} // namespace tavrin::test
