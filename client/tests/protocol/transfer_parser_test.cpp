/*
 * Checks that the transfer parser gives the same text and sees the end marker however the byte
 * stream is divided into reads. run() plays the part of the channel: it feeds reads until the
 * parser reports the end, or flushes the parser when the reads run out. One table of streams goes
 * through it whole, in two parts and byte by byte, and two further tests look at single feed()
 * results.
 */
#include "transfer_parser.h"
#include "wire_constants.h"

#include <QList>

#include <gtest/gtest.h>

namespace tavrin::test {
namespace {

const QByteArray J = wire::kTransferProbe;
const QByteArray I = wire::kTransferEnd;

struct Outcome {
    QByteArray text;
    bool ended = false;
};

// Feeds the reads one by one, as the channel does, and gathers what would reach TransferStream.
Outcome run(const QList<QByteArray> &reads) {
    TransferParser parser;
    Outcome outcome;
    for (const QByteArray &read : reads) {
        const TransferRead piece = parser.feed(read);
        outcome.text += piece.text;
        // Reads after the end marker are never fed, just as bytes behind it in the same read must
        // not come out as text.
        if (piece.ended) {
            outcome.ended = true;
            return outcome;
        }
    }
    // Without an end marker the parser may still hold bytes that looked like the start of one;
    // flush() hands them over as text, as the "no end marker" case needs.
    outcome.text += parser.flush();
    return outcome;
}

struct Case {
    const char *name;
    QByteArray stream;
    QByteArray text;
    bool ended;
};

// Whatever the read boundaries, the same text comes out and the end marker is seen.
TEST(TransferParser, SameTextWhereverTheReadsAreCut) {
    // Literals are split after a hex escape because a following letter such as "c" or "d" would be
    // read as another hex digit. The zero bytes need the explicit length, or the array would stop
    // at the first one.
    const QList<Case> cases = {
        {"plain text then end", "Hello world" + I, "Hello world", true},
        {"probe first", J + "abc" + I, "abc", true},
        {"probe between pieces", "abc" + J + "def" + I, "abcdef", true},
        {"zero bytes kept", QByteArray("a\0b\0", 4) + I, QByteArray("a\0b\0", 4), true},
        {"separator not followed by a marker letter", "x\xA1\xAC" "y" + I, "x\xA1\xAC" "y", true},
        {"lone A1 bytes and A1 A1", "\xA1\xA1\xA1" "z" + I, "\xA1\xA1\xA1" "z", true},
        {"A1 just before the end marker", "q\xA1" + I, "q\xA1", true},
        {"request and acknowledgement letters are text", "\xA1\xAC" "c\xA1\xAC" "d" + I, "\xA1\xAC" "c\xA1\xAC" "d", true},
        {"bytes after the end marker are not text", "abc" + I + "zzz", "abc", true},
        {"no end marker", "abc\xA1\xAC", "abc\xA1\xAC", false},
        {"empty text", I, "", true},
    };
    for (const Case &c : cases) {
        EXPECT_EQ(run({c.stream}).text, c.text) << c.name << " whole";
        // Both parts hold at least one byte, and the cuts include those inside a marker.
        for (qsizetype cut = 1; cut < c.stream.size(); ++cut) {
            const Outcome two = run({c.stream.left(cut), c.stream.mid(cut)});
            EXPECT_EQ(two.text, c.text) << c.name << " cut at " << cut;
            EXPECT_EQ(two.ended, c.ended) << c.name << " cut at " << cut;
        }
        QList<QByteArray> bytes;
        for (const char b : c.stream)
            bytes << QByteArray(1, b);
        const Outcome single = run(bytes);
        EXPECT_EQ(single.text, c.text) << c.name << " byte by byte";
        EXPECT_EQ(single.ended, c.ended) << c.name << " byte by byte";
    }
}

TEST(TransferParser, EndMarkerBehindTextInTheSameReadEndsTheTransfer) {
    TransferParser parser;
    const TransferRead piece = parser.feed("last words" + I);
    EXPECT_EQ(piece.text, "last words");
    EXPECT_TRUE(piece.ended);
}

TEST(TransferParser, MarkerSplitOverReadsIsHeldBackThenRecognised) {
    TransferParser parser;
    // Only "abc" may come out: the two bytes behind it could open a marker, so the parser keeps
    // them until the next byte decides.
    TransferRead first = parser.feed("abc\xA1\xAC");
    EXPECT_EQ(first.text, "abc");
    EXPECT_FALSE(first.ended);
    TransferRead second = parser.feed("i");
    EXPECT_EQ(second.text, "");
    EXPECT_TRUE(second.ended);
}

} // namespace
} // namespace tavrin::test
