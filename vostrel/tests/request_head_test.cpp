/*
 * Feeds request heads to the parser and checks its verdict, the parsed fields and what is left in
 * the buffer. Each table row runs twice, once whole and once byte by byte, and both end in the
 * same check, so the outcome must not depend on how the bytes arrive. The parser removes the head
 * from the buffer it is handed; the BODY marker added to every input shows that nothing behind the
 * head went with it. Separate tests cover connection tokens, reuse after a reset, and a line that
 * never ends.
 */
#include "http/http_limits.h"
#include "http/request_head.h"

#include "test_names.h"

#include <gtest/gtest.h>

#include <limits>

namespace {

using http::RequestHead;
using http::RequestHeadParser;
using Result = RequestHeadParser::Result;

struct Case {
    const char *name;
    QByteArray input;
    Result result;
    int status;          // failure status when Failed
    QByteArray method, path, version;
    RequestHead::Length length;
    // Compared only when length is Given; rows with another length state hold 0 here as filler.
    qint64 contentLength;
};

// The target alone is one byte longer than kMaxRequestLine, so the line is over the limit whatever
// value that has.
const QByteArray kLongPath = "GET /" + QByteArray(http::kMaxRequestLine, 'a') + " HTTP/1.1\r\n\r\n";
const QByteArray kLongHeader = "GET / HTTP/1.1\r\nX: " + QByteArray(http::kMaxHeaderLine, 'b') + "\r\n\r\n";
QByteArray manyHeaders(int n) {
    QByteArray r = "GET / HTTP/1.1\r\n";
    for (int i = 0; i < n; ++i)
        r += "X-" + QByteArray::number(i) + ": v\r\n";
    return r + "\r\n";
}
// Each header line takes 3 + 400 + 2 = 405 bytes, so 90 of them make 36450, and the request line
// and the final empty line bring the head to 36468.
QByteArray bigHead() {
    QByteArray r = "GET / HTTP/1.1\r\n";
    for (int i = 0; i < 90; ++i)
        r += "X: " + QByteArray(400, 'c') + "\r\n";
    return r + "\r\n";
}

class Parse : public ::testing::TestWithParam<Case> {};

// A failed ASSERT here returns from this function only, not from the test, so callers make this
// their last step. Failed rows return before the head and the remaining bytes are looked at.
void expectOutcome(const Case &c, Result r, const RequestHeadParser &p, const QByteArray &left) {
    ASSERT_EQ(r, c.result) << c.name;
    if (r == Result::Failed) {
        EXPECT_EQ(p.failureStatus(), c.status) << c.name;
        return;
    }
    EXPECT_EQ(p.head().method, c.method) << c.name;
    EXPECT_EQ(p.head().path, c.path) << c.name;
    EXPECT_EQ(p.head().version, c.version) << c.name;
    EXPECT_EQ(p.head().lengthState, c.length) << c.name;
    if (c.length == RequestHead::Length::Given) {
        EXPECT_EQ(p.head().contentLength, c.contentLength) << c.name;
    }
    EXPECT_EQ(left, "BODY") << c.name;
}

TEST_P(Parse, WholeAtOnce) {
    const Case &c = GetParam();
    RequestHeadParser p;
    QByteArray buffer = c.input + "BODY";
    const Result r = p.parse(buffer);
    expectOutcome(c, r, p, buffer);
}

TEST_P(Parse, ByteByByte) {
    const Case &c = GetParam();
    RequestHeadParser p;
    QByteArray buffer;
    Result r = Result::NeedMore;
    const QByteArray all = c.input + "BODY";
    int fed = 0;
    // Ends at the first verdict, so a row that fails may do so long before its input is used up.
    while (fed < all.size() && r == Result::NeedMore) {
        buffer.append(all.at(fed++));
        r = p.parse(buffer);
    }
    // In the row "simple" the head is 21 + 9 + 2 = 32 bytes: the parser is done after the 32nd and
    // has emptied the buffer, and the four bytes added here make it "BODY", just as in the whole
    // run.
    buffer.append(all.mid(fed));   // what had not arrived yet when the head was done
    expectOutcome(c, r, p, buffer);
}

const auto Given = RequestHead::Length::Given;
const auto Absent = RequestHead::Length::Absent;
const auto Malformed = RequestHead::Length::Malformed;

// A bad Content-Length does not fail the parse: differing, negative or non-numeric lengths end in
// Done with Malformed, and a number too big for qint64 is Given with the largest value. Failed
// rows stop after the status; the members left out are value-initialized and not read. RowName
// turns every character but letters and digits into an underscore, and gtest needs unique names,
// so two rows must not differ in punctuation alone.
INSTANTIATE_TEST_SUITE_P(
    Table, Parse,
    ::testing::Values(
        Case{"simple", "GET /a.htm HTTP/1.1\r\nHost: x\r\n\r\n", Result::Done, 0, "GET", "/a.htm", "HTTP/1.1", Absent, 0},
        Case{"bare LF line ends", "GET /a HTTP/1.0\nHost: x\n\n", Result::Done, 0, "GET", "/a", "HTTP/1.0", Absent, 0},
        Case{"method and version upper-cased", "get /a http/1.1\r\n\r\n", Result::Done, 0, "GET", "/a", "HTTP/1.1", Absent, 0},
        Case{"query removed", "GET /time.htm?x=1&y HTTP/1.1\r\n\r\n", Result::Done, 0, "GET", "/time.htm", "HTTP/1.1", Absent, 0},
        Case{"no version is HTTP/1.0", "GET /\r\n\r\n", Result::Done, 0, "GET", "/", "HTTP/1.0", Absent, 0},
        Case{"stray empty lines first", "\r\n\r\nGET / HTTP/1.1\r\n\r\n", Result::Done, 0, "GET", "/", "HTTP/1.1", Absent, 0},
        Case{"content length any case", "POST /f HTTP/1.1\r\ncOnTeNt-LeNgTh: 12\r\n\r\n", Result::Done, 0, "POST", "/f", "HTTP/1.1", Given, 12},
        Case{"same length twice", "POST /f HTTP/1.1\r\nContent-Length: 3\r\nContent-Length: 3\r\n\r\n", Result::Done, 0, "POST", "/f", "HTTP/1.1", Given, 3},
        Case{"differing lengths", "POST /f HTTP/1.1\r\nContent-Length: 3\r\nContent-Length: 4\r\n\r\n", Result::Done, 0, "POST", "/f", "HTTP/1.1", Malformed, 0},
        Case{"negative length", "POST /f HTTP/1.1\r\nContent-Length: -5\r\n\r\n", Result::Done, 0, "POST", "/f", "HTTP/1.1", Malformed, 0},
        Case{"length not a number", "POST /f HTTP/1.1\r\nContent-Length: 1e3\r\n\r\n", Result::Done, 0, "POST", "/f", "HTTP/1.1", Malformed, 0},
        Case{"huge length saturates", "POST /f HTTP/1.1\r\nContent-Length: 99999999999999999999999\r\n\r\n", Result::Done, 0, "POST", "/f", "HTTP/1.1", Given, std::numeric_limits<qint64>::max()},
        Case{"request line too long", kLongPath, Result::Failed, 414},
        Case{"header line too long", kLongHeader, Result::Failed, 431},
        Case{"too many headers", manyHeaders(http::kMaxHeaderCount + 1), Result::Failed, 431},
        Case{"head too large", bigHead(), Result::Failed, 431},
        Case{"one word", "GET\r\n\r\n", Result::Failed, 400},
        Case{"four words", "GET / HTTP/1.1 x\r\n\r\n", Result::Failed, 400},
        Case{"control byte in target", QByteArray("GET /a\x01 HTTP/1.1\r\n\r\n"), Result::Failed, 400},
        Case{"CR inside the version", "GET / HTTP/1.1\rX: y\r\n\r\n", Result::Failed, 400},
        Case{"unknown HTTP version", "GET / HTTP/2.0\r\n\r\n", Result::Failed, 505},
        Case{"garbage version", "GET / FOO\r\n\r\n", Result::Failed, 400},
        Case{"header without colon", "GET / HTTP/1.1\r\nNoColon\r\n\r\n", Result::Failed, 400},
        Case{"folded header", "GET / HTTP/1.1\r\nX: a\r\n b\r\n\r\n", Result::Failed, 400},
        Case{"space before colon", "GET / HTTP/1.1\r\nContent-Length : 5\r\n\r\n", Result::Failed, 400}),
    RowName());

TEST(ParseConnection, KeepAliveAndCloseTokens) {
    RequestHeadParser p;
    QByteArray b = "GET / HTTP/1.0\r\nConnection: Keep-Alive\r\n\r\n";
    ASSERT_EQ(p.parse(b), Result::Done);
    EXPECT_TRUE(p.head().connectionKeepAlive);
    EXPECT_FALSE(p.head().connectionClose);
    // The same parser takes a second head after this; the flags checked below come from the new
    // request.
    p.reset();
    // Here close is the second token of a comma-separated list, so comparing the whole header
    // value with "close" would miss it.
    b = "GET / HTTP/1.1\r\nConnection: TE, close\r\nTransfer-Encoding: chunked\r\n\r\n";
    ASSERT_EQ(p.parse(b), Result::Done);
    EXPECT_TRUE(p.head().connectionClose);
    EXPECT_TRUE(p.head().transferEncoding);
}

TEST(ParseConnection, EndlessLineFailsBeforeItEnds) {
    // No line end ever comes: the parser must give up once the limit is passed, not wait.
    RequestHeadParser p;
    QByteArray b = "GET /" + QByteArray(http::kMaxRequestLine + 10, 'x');
    EXPECT_EQ(p.parse(b), Result::Failed);
    EXPECT_EQ(p.failureStatus(), 414);
}

} // namespace
