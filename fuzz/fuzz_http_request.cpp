// The web module's request head parser and form fields. Fed whole, in pieces and byte by byte,
// the parser reads the same heads and fails the same way; a form value never reads past the
// body, and the record line and answer page built from it keep their shape.
#include "form_fields.h"
#include "fuzz_check.h"
#include "request_head.h"

#include <QDateTime>

#include <cstring>

namespace {

using http::RequestHead;
using http::RequestHeadParser;

// The number is compared only in state Given: two heads that share another state match whatever
// contentLength holds.
bool sameHead(const RequestHead &a, const RequestHead &b) {
    return a.method == b.method && a.path == b.path && a.version == b.version && a.lengthState == b.lengthState &&
           (a.lengthState != RequestHead::Length::Given || a.contentLength == b.contentLength) &&
           a.transferEncoding == b.transferEncoding && a.connectionClose == b.connectionClose &&
           a.connectionKeepAlive == b.connectionKeepAlive;
}

struct Parsed {
    std::vector<RequestHead> heads; // every head read, as if no request had a body
    // Keeps this value when there are no pieces, since parse then never runs.
    RequestHeadParser::Result last = RequestHeadParser::Result::NeedMore;
    int failureStatus = 0;
    QByteArray rest;

    bool operator==(const Parsed &o) const {
        if (heads.size() != o.heads.size() || last != o.last || failureStatus != o.failureStatus)
            return false;
        for (size_t i = 0; i < heads.size(); ++i)
            if (!sameHead(heads[i], o.heads[i]))
                return false;
        // A failed parse leaves its bytes where they were; they are not read again.
        return last == RequestHeadParser::Result::Failed || rest == o.rest;
    }
};

// One parser and one buffer live through all the pieces, so a head cut between two pieces is
// finished by the later one. After Failed the next pieces are still added and parsed; the result
// equals that of a whole run only if the parser goes on failing with the same status.
Parsed parseAll(const std::vector<QByteArray> &pieces) {
    RequestHeadParser parser;
    Parsed out;
    QByteArray buffer;
    for (const QByteArray &piece : pieces) {
        buffer += piece;
        // Parses again after each head, so a piece with two heads gives both. The loop relies on
        // parse taking a finished head off the buffer; otherwise it would read the same one for
        // ever.
        while ((out.last = parser.parse(buffer)) == RequestHeadParser::Result::Done) {
            out.heads.push_back(parser.head());
            parser.reset();
        }
    }
    out.failureStatus = parser.failureStatus();
    out.rest = buffer;
    return out;
}

void checkHead(const RequestHead &head) {
    FUZZ_CHECK(head.version == "HTTP/1.0" || head.version == "HTTP/1.1");
    // The cast keeps bytes from 80 up out of the control range: as a signed char they would be
    // negative and fail the test against 0x20.
    for (char c : head.method)
        FUZZ_CHECK(!(c >= 'a' && c <= 'z') && c != ' ' && static_cast<unsigned char>(c) >= 0x20);
    FUZZ_CHECK(!head.method.isEmpty() && !head.path.contains('?') && !head.path.contains(' '));
    FUZZ_CHECK(head.lengthState != RequestHead::Length::Given || head.contentLength >= 0);
}

void checkForm(const char *body, qint64 length) {
    const QByteArray first = vostrel::formFieldValue(body, length, "FirstName");
    const QByteArray last = vostrel::formFieldValue(body, length, "LastName");
    for (const QByteArray &value : {first, last}) {
        FUZZ_CHECK(value.size() <= length);
        // With no escape and no plus there is nothing to decode, so the value must stand in the
        // body byte for byte.
        if (!memchr(body, '%', static_cast<size_t>(length)) && !memchr(body, '+', static_cast<size_t>(length)))
            FUZZ_CHECK(QByteArray::fromRawData(body, length).contains(value));
        // The second argument is a C string and ends at its first NUL: "A\0b" is compared with "a"
        // and must differ, while "Ab" must equal "ab".
        FUZZ_CHECK(vostrel::equalsIgnoringAsciiCase(value, value.toLower().constData()) == !value.contains('\0'));
    }
    const QDateTime at(QDate(2024, 5, 6), QTime(7, 8, 9));
    const QByteArray line = vostrel::recordLine(at, first, last, "127.0.0.1");
    FUZZ_CHECK(line.startsWith("20240506 070809 ") && line.endsWith("\r\n"));
    // A value with an encoded line break must not split the record in two.
    FUZZ_CHECK(line.count('\n') == 1 && line.count('\r') == 1);
    const QByteArray page = vostrel::formAnswerBody(first, last, "127.0.0.1");
    const QByteArray emptyPage = vostrel::formAnswerBody({}, {}, "127.0.0.1");
    // The page with empty values gives the count of the page's own markup. A raw `<b>` from a
    // field would add one to the count of '<' and of '>'.
    for (char markup : {'<', '>', '"'})
        FUZZ_CHECK(page.count(markup) == emptyPage.count(markup));
}

} // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t *data, size_t size) {
    const QByteArray input = exactBytes(data, size);
    const Parsed whole = parseAll({input});
    for (const RequestHead &head : whole.heads)
        checkHead(head);
    const QList<int> failures = {400, 414, 431, 505};
    FUZZ_CHECK(whole.last != RequestHeadParser::Result::Failed || failures.contains(whole.failureStatus));
    FUZZ_CHECK(parseAll(randomPieces(input)) == whole);
    // Here parse sees the buffer after every added byte, so each place where a head can be cut is
    // tried.
    FUZZ_CHECK(parseAll(singleBytes(input)) == whole);

    checkForm(reinterpret_cast<const char *>(data), static_cast<qint64>(size));
    return 0;
}
