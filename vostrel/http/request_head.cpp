#include "request_head.h"

#include "http_limits.h"

#include <QList>

#include <limits>

namespace http {
namespace {

bool isControl(char c) { return static_cast<unsigned char>(c) < 0x20 || c == 0x7F; }

// Declared lengths are plain decimal digits; anything else (a sign, spaces inside, letters) is
// malformed. Values too long to hold saturate, so they fail the size check instead.
RequestHead::Length parseLength(const QByteArray &text, qint64 &value) {
    if (text.isEmpty())
        return RequestHead::Length::Malformed;
    value = 0;
    for (char c : text) {
        if (c < '0' || c > '9')
            return RequestHead::Length::Malformed;
        if (value > (std::numeric_limits<qint64>::max() - 9) / 10)
            value = std::numeric_limits<qint64>::max();
        else
            value = value * 10 + (c - '0');
    }
    return RequestHead::Length::Given;
}

} // namespace

void RequestHeadParser::reset() {
    *this = RequestHeadParser();
}

RequestHeadParser::Result RequestHeadParser::fail(int status) {
    failureStatus_ = status;
    return Result::Failed;
}

RequestHeadParser::Result RequestHeadParser::parse(QByteArray &buffer) {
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
        if (consumed_ + (lineEnd - pos) > kMaxHeadBytes)
            return fail(431);
        if (lf < 0)
            break;
        const QByteArray line = buffer.mid(pos, lineLength);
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
    buffer.remove(0, pos);
    return result;
}

bool RequestHeadParser::takeRequestLine(const QByteArray &line) {
    const QList<QByteArray> words = line.split(' ');
    QList<QByteArray> parts;
    for (const QByteArray &w : words)
        if (!w.isEmpty())
            parts.append(w);
    if (parts.size() < 2 || parts.size() > 3)
        return false;
    for (const QByteArray &p : parts)
        for (char c : p)
            if (isControl(c))
                return false;
    const QByteArray version = parts.size() == 3 ? parts[2].trimmed().toUpper() : QByteArray("HTTP/1.0");
    if (version != "HTTP/1.0" && version != "HTTP/1.1") {
        if (version.startsWith("HTTP/"))
            failureStatus_ = 505;
        return false;
    }
    head_.method = parts[0].toUpper();
    const int query = parts[1].indexOf('?');
    head_.path = query < 0 ? parts[1] : parts[1].left(query);
    head_.version = version;
    return true;
}

bool RequestHeadParser::takeHeaderLine(const QByteArray &line) {
    const int colon = line.indexOf(':');
    // No folded continuation lines and no space before the colon: both hide headers.
    if (colon <= 0 || line.at(0) == ' ' || line.at(0) == '\t' || line.at(colon - 1) == ' ' ||
        line.at(colon - 1) == '\t')
        return false;
    const QByteArray name = line.left(colon).toLower();
    const QByteArray value = line.mid(colon + 1).trimmed();
    for (char c : value)
        if (isControl(c) && c != '\t')
            return false;
    if (name == "content-length") {
        qint64 length = 0;
        const RequestHead::Length state = parseLength(value, length);
        // A second Content-Length that disagrees could frame the body two ways.
        if (state == RequestHead::Length::Malformed ||
            (head_.lengthState == RequestHead::Length::Given && length != head_.contentLength))
            head_.lengthState = RequestHead::Length::Malformed;
        else if (head_.lengthState == RequestHead::Length::Absent) {
            head_.lengthState = state;
            head_.contentLength = length;
        }
    } else if (name == "transfer-encoding") {
        head_.transferEncoding = true;
    } else if (name == "connection") {
        for (const QByteArray &token : value.split(',')) {
            const QByteArray t = token.trimmed().toLower();
            if (t == "close")
                head_.connectionClose = true;
            else if (t == "keep-alive")
                head_.connectionKeepAlive = true;
        }
    }
    return true;
}

} // namespace http
