/*
 * Feeds FrameReader byte streams cut in different ways and checks that the same frames come out in
 * the same order. Three well-formed frames serve as the known content; the later tests put stray
 * bytes before or between them. A fresh reader is used for each cut, since leftover bytes from one
 * run would change the next. The final tests cover waiting for a missing byte and going on after
 * an overflow.
 */
#include "frame.h"
#include "frame_reader.h"
#include "wire_constants.h"

#include <gtest/gtest.h>

#include <vector>

namespace {

// One call to next() gives at most one frame, so it is repeated until the reader has to wait for
// more bytes.
std::vector<QByteArray> drain(wire::FrameReader &reader) {
    std::vector<QByteArray> frames;
    while (auto frame = reader.next())
        frames.push_back(*frame);
    return frames;
}

const QByteArray a = wire::BuildFrame(1, "1");
// The payload has a separator inside, whose first byte A1 is also the first byte of a mark. Cuts
// after such a byte test that half a pair is not taken for a mark.
const QByteArray b = wire::BuildFrame(7, "300\xA1\xAC\xC6\xB4\xD2\xF4");
const QByteArray c = wire::BuildFrame(9, "\xB7\xFE\xCE\xF1\xC6\xF7");

TEST(FrameReader, WholeAndJoinedFramesComeOutInOrder) {
    wire::FrameReader reader;
    reader.feed(a + b + c);
    EXPECT_EQ(drain(reader), (std::vector<QByteArray>{a, b, c}));
    EXPECT_EQ(reader.buffered(), 0);
}

TEST(FrameReader, SplitAtEveryByteGivesTheSameFrames) {
    const QByteArray stream = a + b + c;
    // The stream has 10 + 18 + 15 = 43 bytes, so the cuts run from 1 to 42 and both pieces hold
    // something. Cut 1 leaves half an opening mark, cut 9 half a closing one, and cut 10 falls
    // between two frames.
    for (qsizetype cut = 1; cut < stream.size(); ++cut) {
        wire::FrameReader reader;
        reader.feed(stream.left(cut));
        auto frames = drain(reader);
        reader.feed(stream.mid(cut));
        for (auto &f : drain(reader))
            frames.push_back(f);
        EXPECT_EQ(frames, (std::vector<QByteArray>{a, b, c})) << "cut at " << cut;
    }
}

TEST(FrameReader, OneByteAtATime) {
    wire::FrameReader reader;
    std::vector<QByteArray> frames;
    for (char byte : a + b)
        for (reader.feed(QByteArray(1, byte)); auto f = reader.next();)
            frames.push_back(*f);
    EXPECT_EQ(frames, (std::vector<QByteArray>{a, b}));
}

TEST(FrameReader, GarbageBeforeAFrameIsDropped) {
    wire::FrameReader reader;
    reader.feed("garbage\x01\x02" + a + "\xFF\xFE" + b);
    EXPECT_EQ(drain(reader), (std::vector<QByteArray>{a, b}));
}

// Everything the reader gives for `stream` fed in two pieces cut at `cut` (0: whole).
std::vector<QByteArray> readCut(const QByteArray &stream, qsizetype cut) {
    wire::FrameReader reader;
    reader.feed(stream.left(cut));
    auto frames = drain(reader);
    reader.feed(stream.mid(cut));
    for (auto &f : drain(reader))
        frames.push_back(f);
    return frames;
}

// Bytes outside a frame that hold a mark opening nothing. Each once made the reader pair every
// later mark wrongly and lose all later frames; now the frame after them must come out.
struct StrayBytes {
    const char *label;
    QByteArray bytes;
    std::vector<QByteArray> frames; // what the stray bytes themselves give
};

const QByteArray mark = wire::kFrameMark;
const QByteArray sep = wire::kFieldSeparator;
const QByteArray kMaryAnnSmith = "\xC2\xEA\xC0\xF6" + mark + "\xB0\xB2" + mark + "\xCA\xB7\xC3\xDC\xCB\xB9"; // 玛丽·安·史密斯
// The stray bytes also meet the mark of the frame behind them. In the straddling row, B0 A1 A4 A1
// is followed by A1 A4: the first A1 A4 is dropped as no digit follows, then the spare A1, and the
// real mark is left at the front. After "mark and digits", the next mark's A1 passes for half a
// separator until A4 rules it out.
const StrayBytes kStray[] = {
    {"lone mark", mark, {}},
    {"empty frame", mark + mark, {}},
    {"mark and a letter", mark + "x", {}},
    {"mark and a GBK character", mark + "\xB0\xA1", {}},
    {"GBK pair straddling to a mark", "\xB0\xA1\xA4\xA1", {}}, // 啊 then a character led by A4
    {"garbage bytes", "\x01\x02 junk \xFF\xFE", {}},
    {"half a mark", "\xA1", {}},
    {"mark and digits without separator", mark + "12", {}},
    {"mark and a separator without a command", mark + sep, {}},
    {"mark, digits and a GBK byte", mark + "7\xB0\xA1", {}},
    {"mark, digits and half a separator", mark + "7\xA1", {}},
    {"marks in a row", mark + mark + mark + "x" + mark, {}},
    // No escaping: a frame ends at the first mark after its opening, the rest is stray bytes.
    {"frame with a mark in a field", wire::BuildFrame(2, "1001" + sep + "A" + mark + "B" + sep + "3"),
     {mark + "2" + sep + "1001" + sep + "A" + mark}},
    {"frame with two marks in a name", wire::BuildFrame(2, "1001" + sep + kMaryAnnSmith + sep + "3"),
     {mark + "2" + sep + "1001" + sep + "\xC2\xEA\xC0\xF6" + mark}},
};

TEST(FrameReader, FramesAfterStrayBytesComeOutAtEverySplit) {
    for (const StrayBytes &stray : kStray) {
        std::vector<QByteArray> strayFirst = stray.frames;
        strayFirst.insert(strayFirst.end(), {a, b});
        std::vector<QByteArray> strayBetween = stray.frames;
        strayBetween.insert(strayBetween.begin(), a);
        strayBetween.push_back(b);
        // Each stream ends with a whole frame, so the stray bytes are settled by what follows and
        // nothing expected is left waiting. The second stream also shows that a frame read earlier
        // does not change how they are judged.
        const std::pair<QByteArray, std::vector<QByteArray>> streams[] = {{stray.bytes + a + b, strayFirst},
                                                                          {a + stray.bytes + b, strayBetween}};
        for (const auto &[stream, expected] : streams) {
            // Cut 0 gives the whole stream in one piece, so joined input is covered by the same
            // loop.
            for (qsizetype cut = 0; cut < stream.size(); ++cut)
                EXPECT_EQ(readCut(stream, cut), expected) << stray.label << ", cut at " << cut;
            wire::FrameReader bytewise;
            std::vector<QByteArray> frames;
            for (char byte : stream)
                for (bytewise.feed(QByteArray(1, byte)); auto f = bytewise.next();)
                    frames.push_back(*f);
            EXPECT_EQ(frames, expected) << stray.label << ", byte by byte";
        }
    }
}

TEST(FrameReader, CommandTextThatIsNoNumberOpensNoFrame) {
    // Peers write the number in digits: a letter after the mark is garbage, and the frame after it
    // is read whole.
    EXPECT_EQ(readCut(mark + "x" + sep + mark + a, 0), (std::vector<QByteArray>{a}));
}

TEST(FrameReader, TruncatedFrameWaits) {
    wire::FrameReader reader;
    // The missing byte is the second half of the closing mark, so the reader holds A1 at the end
    // and must not take it for the close.
    reader.feed(a.left(a.size() - 1));
    EXPECT_FALSE(reader.next());
    reader.feed(a.right(1));
    EXPECT_EQ(reader.next(), a);
}

TEST(FrameReader, EndlessFrameIsDroppedAtTheLimit) {
    wire::FrameReader reader(64);
    // The opening takes 5 bytes and the text 100, so 105 bytes stand against a limit of 64 with no
    // closing mark.
    reader.feed(wire::kFrameMark + "1" + wire::kFieldSeparator + QByteArray(100, 'x'));
    EXPECT_FALSE(reader.next());
    EXPECT_TRUE(reader.overflowed());
    EXPECT_EQ(reader.buffered(), 0);
    // The reader stays usable after an overflow: the buffer is empty, and this 10-byte frame is
    // within the limit.
    reader.feed(a);
    EXPECT_EQ(reader.next(), a);
}

} // namespace
