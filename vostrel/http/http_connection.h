#pragma once
// One accepted TCP connection: reads requests in line mode, hands them to the server's document
// events, sends the answers, keeps the connection for the next request or closes it gracefully.
#include "document_cache.h"
#include "request_head.h"
#include "tcp_stream.h"

#include <QByteArray>
#include <QObject>

#include <memory>

class QIODevice;

namespace http {

class HttpServer;

// What the server does once a document event has returned.
enum class HttpGetFlag { hgSendDoc, hgSendStream, hgWillSendMySelf, hg404, hgAcceptData };

class HttpConnection : public QObject {
public:
    // Takes ownership of the accepted `descriptor`.
    HttpConnection(qintptr descriptor, HttpServer &server);
    ~HttpConnection() override;

    // The current request.
    const QByteArray &method() const { return parser_.head().method; }
    const QByteArray &path() const { return parser_.head().path; }
    const QByteArray &version() const { return parser_.head().version; }
    qint64 requestContentLength() const;
    // 0 when a POST body of the declared length can be accepted (given, positive, within
    // kMaxPostBody), else the answer that refuses it: 411, 400 or 413. A handler that accepts a
    // POST whose body is refused gets that answer instead of the body.
    int bodyLengthRefusal() const;
    QByteArray peerAddr() const;

    // Status line and headers of an answer to the current request, with the "Connection:" line
    // that the keep-alive rule asks for.
    QByteArray answerHeader(QByteArrayView status, QByteArrayView contentType, qint64 contentLength) const;

    // The document stream: the connection owns it and sends it whole, then frees it.
    void setDocStream(std::unique_ptr<QIODevice> stream);
    void sendDocStream();
    void answerNotFound();

    // On: bytes are read as request and header lines. Off: they wait for receive().
    void setLineMode(bool on);
    // Reads at most `max` waiting bytes into `into`: bytes left over from line mode come first.
    qint64 receive(char *into, qint64 max);

    // Called by the server once the connection is made: a request that came with it is read
    // at once, not a turn of the loop later.
    void start();
    // Called by the server's sweep: enforces the request, send and linger time-outs.
    void checkDeadline(qint64 nowMs);
    // Called by the server when the document this connection waits for may be checked.
    void answerChecked();

private:
    enum class State { ReadingHead, Handling, Answering, Lingering, Finished };

    void onReadable();
    void processInput();
    // Reads what waits into pending_: false when nothing came or the connection ended.
    // `drained`: the read emptied the kernel's buffer.
    bool fillPending(bool *drained = nullptr);
    void dispatch();
    void deliverBody();
    void serveDocument(bool withBody);
    // The text of the "Connection:" line the keep-alive rule asks for; empty for none.
    QByteArrayView connectionHeaderText() const;
    // The "200 OK" head for the cached document `doc` of type `type`, made again only when the
    // version or the Connection line differ from the last one's.
    QByteArray cachedOkHead(CachedDocument &doc, QByteArrayView type) const;
    void failRequest(int status);
    bool startAnswering();
    // An answer held in memory, head and body sent together without joining them first.
    void beginAnswer(const QByteArray &head, const QByteArray &body = {});
    // An answer whose body comes from a stream; bodyLength is what the head promised, -1 unknown.
    void beginStreamAnswer(const QByteArray &head, std::unique_ptr<QIODevice> body, qint64 bodyLength);
    // An answer whose body of `bodyLength` bytes the kernel sends from an open file; no file for
    // the head alone.
    void beginFileAnswer(const QByteArray &head, std::shared_ptr<const OpenFile> file, qint64 bodyLength);
    // Sends the next piece of the file answer: false when the file ended early.
    bool sendFromFile();
    void pump();
    void answerDone();
    void beginClose();
    void finish();
    bool requestStarted() const;

    TcpStream stream_;
    HttpServer &server_;
    RequestHeadParser parser_;
    QByteArray pending_;        // received but not yet taken bytes
    State state_ = State::ReadingHead;
    bool lineMode_ = true;
    bool keepAlive_ = false;
    bool pumping_ = false;
    bool readingInput_ = false;
    std::unique_ptr<QIODevice> docStream_;
    std::shared_ptr<const OpenFile> sendFile_;
    off_t sendOffset_ = 0;
    qint64 answerHeadBytes_ = 0;  // the file answer's head, sent before its first piece
    qint64 streamLeft_ = -1;    // bytes a stream or file still owes its Content-Length; -1 unknown
    qint64 deadlineMs_ = 0;
    quint64 readMoment_ = 0;    // the document cache's moment of the last read of request bytes
    bool awaitingCheck_ = false;
};

} // namespace http
