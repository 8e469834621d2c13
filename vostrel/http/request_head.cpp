/*
 * Parses a request head incrementally: each call takes the complete lines at the front of the
 * buffer and leaves a partial last line for the next call. The first non-empty line becomes the
 * request line, later ones are headers, and an empty line ends the head. Counters and the
 * half-filled head live in the parser between calls, so it must be reset before it reads another
 * request.
 */
#include "request_head.h"

#include "http_limits.h"


#include <algorithm>
#include <limits>

namespace http {
namespace {

bool isControl(char c) { return static_cast<unsigned char>(c) < 0x20 || c == 0x7F; }

// Declared lengths are plain decimal digits; anything else (a sign, spaces inside, letters) is
// malformed. Values too long to hold saturate, so they fail the size check instead.
RequestHead::Length parseLength(QByteArrayView text, qint64 &value) {
    if (text.isEmpty())
        return RequestHead::Length::Malformed;
    value = 0;
    for (char c : text) {
        if (c < '0' || c > '9')
            return RequestHead::Length::Malformed;
        // Tested before multiplying, so the sum cannot overflow; once at the maximum, each further
        // digit keeps it there.
        if (value > (std::numeric_limits<qint64>::max() - 9) / 10)
            value = std::numeric_limits<qint64>::max();
        else
            value = value * 10 + (c - '0');
    }
    return RequestHead::Length::Given;
}

} // namespace

// Clears the head, the counters and any failure together. Without it after Done, the next request
// line would be parsed as a header.
void RequestHeadParser::reset() {
    *this = RequestHeadParser();
}

RequestHeadParser::Result RequestHeadParser::fail(int status) {
    failureStatus_ = status;
    return Result::Failed;
}

RequestHeadParser::Result RequestHeadParser::parse(QByteArray &buffer) {
    // A failure is final until reset(): more bytes cannot revive the request.
    if (failureStatus_)
        return Result::Failed;
    int pos = 0;
    Result result = Result::NeedMore;
    while (result == Result::NeedMore) {
        const int lineLimit = haveRequestLine_ ? kMaxHeaderLine : kMaxRequestLine;
        const int lf = buffer.indexOf('\n', pos);
        const int lineEnd = lf < 0 ? buffer.size() : lf;
        int lineLength = lineEnd - pos;
        if (lf >= 0 && lineLength > 0 && buffer.at(lf - 1) == '\r')
            --lineLength;
        // A missing line end counts the bytes so far, so an endless line fails early.
        if (lineLength > lineLimit + (lf < 0 ? 1 : 0))
            return fail(haveRequestLine_ ? 431 : 414);
        // Includes the unfinished line, so the total is enforced before its end arrives.
        if (consumed_ + (lineEnd - pos) > kMaxHeadBytes)
            return fail(431);
        if (lf < 0)
            break;
        const QByteArrayView line(buffer.constData() + pos, lineLength);
        // Counts line ends and blank lines too, so an endless run of blank lines also reaches the
        // head limit.
        consumed_ += lf + 1 - pos;
        pos = lf + 1;
        if (!haveRequestLine_) {
            if (line.isEmpty())
                continue;   // stray line ends between requests are tolerated
            if (!takeRequestLine(line))
                return fail(failureStatus_ ? failureStatus_ : 400);
            haveRequestLine_ = true;
        } else if (line.isEmpty()) {
            result = Result::Done;
        } else {
            if (++headerCount_ > kMaxHeaderCount)
                return fail(431);
            if (!takeHeaderLine(line))
                return fail(400);
        }
    }
    // Lines are removed in one go, after the last view into the buffer has been used; body bytes
    // behind the empty line stay.
    buffer.remove(0, pos);
    return result;
}

bool RequestHeadParser::takeRequestLine(QByteArrayView line) {
    // Words are separated by one or more spaces; there must be two or three of them.
    QByteArrayView words[3];
    int count = 0;
    for (qsizetype i = 0; i < line.size();) {
        if (line[i] == ' ') {
            ++i;
            continue;
        }
        qsizetype end = i;
        while (end < line.size() && line[end] != ' ') {
            if (isControl(line[end]))
                return false;
            ++end;
        }
        // A fourth word is refused before it could be written past the array.
        if (count == 3)
            return false;
        words[count++] = line.sliced(i, end - i);
        i = end;
    }
    if (count < 2)
        return false;
    // Versions and methods are compared without regard to case and stored upper-case.
    static const QByteArray http10 = QByteArrayLiteral("HTTP/1.0");
    static const QByteArray http11 = QByteArrayLiteral("HTTP/1.1");
    if (count == 2 || words[2].compare(http10, Qt::CaseInsensitive) == 0) {
        head_.version = http10;
    } else if (words[2].compare(http11, Qt::CaseInsensitive) == 0) {
        head_.version = http11;
    } else {
        // An unsupported version such as "HTTP/2.0" gets 505, while a third word of another form
        // leaves the status at 0 and becomes 400.
        if (words[2].size() >= 5 && words[2].first(5).compare("HTTP/", Qt::CaseInsensitive) == 0)
            failureStatus_ = 505;
        return false;
    }
    head_.method = words[0].toByteArray();
    if (std::any_of(words[0].begin(), words[0].end(), [](char c) { return c >= 'a' && c <= 'z'; }))
        head_.method = head_.method.toUpper();
    // "/a?b=1" is stored as "/a"; the query is dropped here.
    const qsizetype query = words[1].indexOf('?');
    head_.path = (query < 0 ? words[1] : words[1].first(query)).toByteArray();
    return true;
}

bool RequestHeadParser::takeHeaderLine(QByteArrayView line) {
    // A missing colon gives -1 and an empty name 0; testing these first keeps the index colon - 1
    // valid.
    const qsizetype colon = line.indexOf(':');
    // No folded continuation lines and no space before the colon: both hide headers.
    if (colon <= 0 || line[0] == ' ' || line[0] == '\t' || line[colon - 1] == ' ' || line[colon - 1] == '\t')
        return false;
    const QByteArrayView name = line.first(colon);
    const QByteArrayView value = line.sliced(colon + 1).trimmed();
    for (char c : value)
        if (isControl(c) && c != '\t')
            return false;
    if (name.compare("content-length", Qt::CaseInsensitive) == 0) {
        qint64 length = 0;
        const RequestHead::Length state = parseLength(value, length);
        // A second Content-Length that disagrees could frame the body two ways.
        if (state == RequestHead::Length::Malformed ||
            (head_.lengthState == RequestHead::Length::Given && length != head_.contentLength))
            head_.lengthState = RequestHead::Length::Malformed;
        else if (head_.lengthState == RequestHead::Length::Absent) {
            // Only the first length is stored. An equal repeat changes nothing, and Malformed
            // stays even if a valid length follows.
            head_.lengthState = state;
            head_.contentLength = length;
        }
    } else if (name.compare("transfer-encoding", Qt::CaseInsensitive) == 0) {
        head_.transferEncoding = true;
    } else if (name.compare("connection", Qt::CaseInsensitive) == 0) {
        // For "keep-alive, close" the tokens start at 0 and 11, then start becomes 18, past the
        // size of 17, and the loop ends. Both flags are set.
        for (qsizetype start = 0; start <= value.size();) {
            qsizetype comma = value.indexOf(',', start);
            if (comma < 0)
                comma = value.size();
            const QByteArrayView token = value.sliced(start, comma - start).trimmed();
            if (token.compare("close", Qt::CaseInsensitive) == 0)
                head_.connectionClose = true;
            else if (token.compare("keep-alive", Qt::CaseInsensitive) == 0)
                head_.connectionKeepAlive = true;
            start = comma + 1;
        }
    }
    // Other headers are accepted once their form is checked, but nothing of them is kept.
    return true;
}

} // namespace http
