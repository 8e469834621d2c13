/*
 * Builds header blocks and small HTML pages from the caller's values. A page must be finished
 * before its header is made, because the header states the page's final length, and escaping can
 * make a path longer than it was in the request.
 */
#include "http_answers.h"

#include <charconv>

namespace http {

QByteArray htmlEscape(const QByteArray &text) {
    QByteArray out;
    out.reserve(text.size());
    // Each input byte is looked at once, so the "&" of a reference just written is not escaped
    // again.
    for (char c : text) {
        switch (c) {
        case '&': out.append("&amp;"); break;
        case '<': out.append("&lt;"); break;
        case '>': out.append("&gt;"); break;
        case '"': out.append("&quot;"); break;
        default: out.append(c);
        }
    }
    return out;
}

QByteArray answerHeader(QByteArrayView version, QByteArrayView status, QByteArrayView contentType,
                        qint64 contentLength, QByteArrayView connection) {
    // Built in one allocation: this runs for every answer.
    char digits[24];
    // to_chars writes no terminator, so the view's length comes from the returned end; a 64-bit
    // number needs at most 20 characters, sign included.
    const QByteArrayView length(digits, std::to_chars(digits, digits + sizeof digits, contentLength).ptr - digits);
    const QByteArrayView parts[] = {version, " ", status, "\r\nContent-Type: ", contentType,
                                    "\r\nContent-Length: ", length, "\r\n"};
    QByteArray h;
    // The 160 bytes cover the fixed text, the digits and a Connection line, together at most 83
    // bytes with "keep-alive".
    h.reserve(160 + version.size() + status.size() + contentType.size());
    for (QByteArrayView part : parts)
        h.append(part);
    if (!connection.isEmpty())
        h.append("Connection: ").append(connection).append("\r\n");
    h.append("\r\n");
    return h;
}

QByteArray notFoundBody(const QByteArray &path) {
    return "<HTML><HEAD><TITLE>404 Not Found</TITLE></HEAD><BODY><H1>404 Not Found</H1>"
           "The requested URL " +
           htmlEscape(path) + " was not found on this server.<P></BODY></HTML>\r\n";
}

QByteArray errorStatus(int code) {
    switch (code) {
    case 400: return "400 Bad Request";
    case 408: return "408 Request Timeout";
    case 411: return "411 Length Required";
    case 413: return "413 Payload Too Large";
    case 414: return "414 URI Too Long";
    case 431: return "431 Request Header Fields Too Large";
    case 500: return "500 Internal Server Error";
    case 501: return "501 Not Implemented";
    case 505: return "505 HTTP Version Not Supported";
    }
    // A code without a row still gives a usable status text: 503 becomes "503 Error".
    return QByteArray::number(code) + " Error";
}

QByteArray errorBody(int code) {
    const QByteArray status = errorStatus(code);
    return "<HTML><HEAD><TITLE>" + status + "</TITLE></HEAD><BODY><H1>" + status +
           "</H1></BODY></HTML>\r\n";
}

} // namespace http
