#pragma once
// Reads a request line and its header lines ("line mode") from the front of a byte buffer
// that grows as bytes arrive; every limit of http_limits.h is checked before anything grows.
#include <QByteArray>
#include <QByteArrayView>

namespace http {

struct RequestHead {
    QByteArray method;             // first word, upper-cased
    QByteArray path;               // second word up to any "?", as sent (not percent-decoded)
    QByteArray version;            // "HTTP/1.0" or "HTTP/1.1"; "HTTP/1.0" when the line has none
    enum class Length { Absent, Given, Malformed };
    Length lengthState = Length::Absent;
    qint64 contentLength = 0;      // meaningful when Given; huge values saturate
    bool transferEncoding = false; // any Transfer-Encoding header (we decode none)
    bool connectionClose = false;      // a "close" token in Connection
    bool connectionKeepAlive = false;  // a "keep-alive" token in Connection (any case)

    bool isHttp11() const { return version == "HTTP/1.1"; }
};

class RequestHeadParser {
public:
    enum class Result { NeedMore, Done, Failed };

    // Takes complete lines from the front of `buffer` (they are removed from it). Done: head()
    // holds the request and `buffer` starts with the first byte after the empty line.
    // Failed: failureStatus() says which 4xx/5xx answer fits; the connection is to be closed.
    Result parse(QByteArray &buffer);

    const RequestHead &head() const { return head_; }
    int failureStatus() const { return failureStatus_; }
    bool started() const { return consumed_ > 0; }
    void reset();

private:
    Result fail(int status);
    bool takeRequestLine(QByteArrayView line);
    bool takeHeaderLine(QByteArrayView line);

    RequestHead head_;
    bool haveRequestLine_ = false;
    int headerCount_ = 0;
    int consumed_ = 0;   // head bytes taken so far, for kMaxHeadBytes
    int failureStatus_ = 0;
};

} // namespace http
