#include "frame.h"
#include "frame_reader.h"
#include "wire_constants.h"

#include <gtest/gtest.h>

#include <vector>

namespace {

std::vector<QByteArray> drain(wire::FrameReader &reader) {
    std::vector<QByteArray> frames;
    while (auto frame = reader.next())
        frames.push_back(*frame);
    return frames;
}

const QByteArray a = wire::BuildFrame(1, "1");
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

TEST(FrameReader, TruncatedFrameWaits) {
    wire::FrameReader reader;
    reader.feed(a.left(a.size() - 1));
    EXPECT_FALSE(reader.next());
    reader.feed(a.right(1));
    EXPECT_EQ(reader.next(), a);
}

TEST(FrameReader, EndlessFrameIsDroppedAtTheLimit) {
    wire::FrameReader reader(64);
    reader.feed(wire::kFrameMark + QByteArray(100, 'x'));
    EXPECT_FALSE(reader.next());
    EXPECT_TRUE(reader.overflowed());
    EXPECT_EQ(reader.buffered(), 0);
    reader.feed(a);
    EXPECT_EQ(reader.next(), a);
}

} // namespace
