#pragma once
// The bytes of the answers the HTTP layer builds itself.
#include <QByteArray>
#include <QByteArrayView>

namespace http {

// &, <, >, and the double quote as character references; everything else unchanged.
QByteArray htmlEscape(const QByteArray &text);

// Status line and headers up to the empty line. `connection` is an extra "Connection:" value
// ("close" or "keep-alive") or empty for none.
QByteArray answerHeader(QByteArrayView version, QByteArrayView status, QByteArrayView contentType,
                        qint64 contentLength, QByteArrayView connection);

// Body of the not-found answer naming the requested path (escaped).
QByteArray notFoundBody(const QByteArray &path);

// Status text ("400 Bad Request") and a short page for an answer to a request that broke a rule.
QByteArray errorStatus(int code);
QByteArray errorBody(int code);

} // namespace http
