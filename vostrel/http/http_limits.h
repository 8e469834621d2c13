#pragma once
// Every bound the HTTP layer puts on what a client may send, in one place. A client that
// passes one gets a 4xx answer and its connection is closed; nobody else notices.
#include <QtGlobal>

namespace http {

constexpr int kMaxRequestLine = 8192;     // bytes, without the line end; longer → 414
constexpr int kMaxHeaderLine = 8192;      // bytes per header line; longer → 431
constexpr int kMaxHeaderCount = 100;      // header lines per request; more → 431
constexpr int kMaxHeadBytes = 32768;      // request line and headers together; more → 431
constexpr qint64 kMaxPostBody = 65536;    // declared body length of a POST; more → 413

constexpr qint64 kSendChunk = 65536;      // a handler's document stream is read and sent in pieces of this size
constexpr qint64 kUnsentLimit = 65536;    // bytes an accepted socket keeps queued but unsent before it takes no more
constexpr qint64 kFileSendChunk = 262144;  // a kept file goes out from the kernel in pieces of at most this size

// A connection must deliver a whole request (head and body) within this time after it became
// ready for one, and an answer that stops moving is dropped after it. Tests shorten it with
// the environment variable VOSTREL_IDLE_TIMEOUT_MS.
constexpr int kDefaultIdleTimeoutMs = 20000;

} // namespace http
