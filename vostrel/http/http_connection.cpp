#include "http_connection.h"

#include "document_path.h"
#include "http_answers.h"
#include "http_limits.h"
#include "http_server.h"

#include <QFile>
#include <QHostAddress>
#include <QTcpSocket>

#include <sys/socket.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cstring>

namespace http {

HttpConnection::HttpConnection(QTcpSocket *socket, HttpServer &server)
    : QObject(&server), socket_(socket), server_(server) {
    socket_->setParent(this);
    socket_->setSocketOption(QAbstractSocket::LowDelayOption, 1);
    deadlineMs_ = server_.nowMs() + server_.idleTimeoutMs();
    connect(socket_, &QTcpSocket::readyRead, this, [this] { onReadyRead(); });
    connect(socket_, &QTcpSocket::bytesWritten, this, [this] {
        if (state_ == State::Answering) {
            deadlineMs_ = server_.nowMs() + server_.idleTimeoutMs();
            pump();
        }
    });
    connect(socket_, &QTcpSocket::disconnected, this, [this] { finish(); });
    connect(socket_, &QTcpSocket::errorOccurred, this, [this] {
        if (socket_->state() != QAbstractSocket::ConnectedState)
            finish();
    });
    if (socket_->bytesAvailable() > 0)
        processInput();
}

HttpConnection::~HttpConnection() = default;

qint64 HttpConnection::requestContentLength() const {
    const RequestHead &h = parser_.head();
    return h.lengthState == RequestHead::Length::Given ? h.contentLength : 0;
}

QByteArray HttpConnection::peerAddr() const {
    const QHostAddress peer = socket_->peerAddress();
    bool isV4 = false;
    const quint32 v4 = peer.toIPv4Address(&isV4);
    return (isV4 ? QHostAddress(v4) : peer).toString().toLatin1();
}

QByteArray HttpConnection::answerHeader(QByteArrayView status, QByteArrayView contentType,
                                        qint64 contentLength, qsizetype bodyCapacity) const {
    // HTTP/1.1 stays open unless told otherwise; HTTP/1.0 only when the client asked for it.
    // Say so only where the client's default differs from what happens.
    const bool http11 = parser_.head().isHttp11();
    const char *connection = keepAlive_ ? (http11 ? "" : "keep-alive") : (http11 ? "close" : "");
    return http::answerHeader(version(), status, contentType, contentLength, connection, bodyCapacity);
}

void HttpConnection::setDocStream(std::unique_ptr<QIODevice> stream) { docStream_ = std::move(stream); }

void HttpConnection::sendDocStream() { beginAnswer({}, std::move(docStream_), -1); }

void HttpConnection::answerNotFound() {
    const QByteArray body = notFoundBody(path());
    QByteArray answer = answerHeader("404 Not Found", "text/html", body.size(), body.size());
    // A HEAD answer never carries a body, or the next answer on the connection would be misread.
    if (method() != "HEAD")
        answer.append(body);
    beginAnswer(answer, nullptr, 0);
}

void HttpConnection::setLineMode(bool on) {
    lineMode_ = on;
    if (!on)
        QMetaObject::invokeMethod(this, [this] { deliverBody(); }, Qt::QueuedConnection);
}

qint64 HttpConnection::receive(char *into, qint64 max) {
    if (max <= 0)
        return 0;
    const qint64 fromPending = std::min<qint64>(max, pending_.size());
    if (fromPending > 0) {
        std::memcpy(into, pending_.constData(), static_cast<size_t>(fromPending));
        pending_.remove(0, static_cast<int>(fromPending));
    }
    const qint64 fromSocket = fromPending < max ? socket_->read(into + fromPending, max - fromPending) : 0;
    return fromPending + std::max<qint64>(fromSocket, 0);
}

void HttpConnection::abortConnection() { finish(); }

qint64 HttpConnection::waitingBytes() const { return pending_.size() + socket_->bytesAvailable(); }

bool HttpConnection::requestStarted() const {
    return state_ != State::ReadingHead || !pending_.isEmpty() || parser_.started();
}

void HttpConnection::onReadyRead() {
    switch (state_) {
    case State::Lingering:
        socket_->readAll();   // the client's leftovers, dropped so they cannot reset the close
        return;
    case State::ReadingHead:
        processInput();
        return;
    case State::Handling:
    case State::Answering:
        // In line mode the next request waits in the kernel until this answer is out, so a
        // client that sends faster than it is served is slowed by TCP, not stored by us; a body
        // is handed to the owner as it arrives.
        if (!lineMode_)
            deliverBody();
        return;
    case State::Finished:
        return;
    }
}

void HttpConnection::processInput() {
    // An answer finished inside dispatch() comes back here through answerDone(): loop, do not
    // recurse, or a client pipelining many requests would deepen the stack without end.
    if (readingInput_)
        return;
    readingInput_ = true;
    bool waitForMore = false;
    while (!waitForMore && state_ == State::ReadingHead) {
        // Read without asking first how much waits: an empty read costs what the question would.
        char chunk[16384];
        const qint64 room = std::min<qint64>(kMaxHeadBytes + 2 - pending_.size(), sizeof chunk);
        const qint64 got = room > 0 ? socket_->read(chunk, room) : 0;
        if (got > 0)
            pending_.append(chunk, static_cast<int>(got));
        if (pending_.isEmpty())
            break;
        switch (parser_.parse(pending_)) {
        case RequestHeadParser::Result::NeedMore:
            waitForMore = got <= 0;
            break;
        case RequestHeadParser::Result::Failed:
            failRequest(parser_.failureStatus());
            break;
        case RequestHeadParser::Result::Done:
            state_ = State::Handling;
            dispatch();
            break;
        }
    }
    readingInput_ = false;
}

void HttpConnection::dispatch() {
    const RequestHead &h = parser_.head();
    const bool isPost = h.method == "POST";
    // Decide the body's framing before anything else: bytes we cannot frame must never be read
    // as the next request.
    if (h.transferEncoding)
        return failRequest(501);
    if (h.lengthState == RequestHead::Length::Malformed)
        return failRequest(400);
    if (isPost) {
        if (h.lengthState == RequestHead::Length::Absent)
            return failRequest(411);
        if (h.contentLength <= 0)
            return failRequest(400);
        if (h.contentLength > kMaxPostBody)
            return failRequest(413);
    }
    const bool bodyFollows = !isPost && requestContentLength() > 0;
    keepAlive_ = !isPost && !bodyFollows && (h.isHttp11() ? !h.connectionClose : h.connectionKeepAlive);

    HttpServer::GetEvent *event = nullptr;
    HttpGetFlag flags = HttpGetFlag::hgSendDoc;
    if (h.method == "GET") {
        event = &server_.OnGetDocument;
    } else if (h.method == "HEAD") {
        event = &server_.OnHeadDocument;
    } else if (isPost) {
        event = &server_.OnPostDocument;
        flags = HttpGetFlag::hg404;
    } else {
        keepAlive_ = false;
        return answerNotFound();
    }
    if (*event)
        (*event)(server_, *this, flags);
    if (state_ != State::Handling)
        return;   // the handler answered or ended the connection itself
    switch (flags) {
    case HttpGetFlag::hgSendDoc:
        if (!isPost)
            serveDocument(h.method == "GET");
        return;
    case HttpGetFlag::hgSendStream:
        if (!isPost)
            sendDocStream();
        return;
    case HttpGetFlag::hgWillSendMySelf:
        return;
    case HttpGetFlag::hg404:
        keepAlive_ = false;
        return answerNotFound();
    case HttpGetFlag::hgAcceptData:
        if (!isPost)
            beginClose();
        return;
    }
}

void HttpConnection::deliverBody() {
    // The owner takes the bytes with receive(); stop when it takes none, it waits for more.
    while (!lineMode_ && (state_ == State::Handling || state_ == State::Answering)) {
        const qint64 before = waitingBytes();
        if (before == 0 || !server_.OnPostedData)
            return;
        server_.OnPostedData(server_, *this, 0);
        if (waitingBytes() >= before)
            return;
    }
}

void HttpConnection::serveDocument(bool withBody) {
    const std::optional<QByteArray> name = documentName(path(), server_.defaultDoc());
    if (!name)
        return answerNotFound();
    // Plain concatenation: the name can never replace the directory the way an absolute path
    // joined by a path library would.
    const QByteArray fileName = server_.docDir() + *name;
    const QByteArray type = contentTypeFor(*name);
    if (const QByteArray *cached = server_.documentCache().find(fileName)) {
        QByteArray answer = answerHeader("200 OK", type, cached->size(), withBody ? cached->size() : 0);
        if (withBody)
            answer.append(*cached);
        return beginAnswer(answer, nullptr, 0);
    }
    struct stat st;
    const int fd = openDocument(fileName, server_.canonicalDocDir(), &st);
    if (fd < 0)
        return answerNotFound();
    const qint64 size = st.st_size;
    if (size > kSendChunk) {
        auto file = std::make_unique<QFile>();
        if (!file->open(fd, QIODevice::ReadOnly, QFileDevice::AutoCloseHandle)) {
            ::close(fd);
            return answerNotFound();
        }
        if (!withBody)
            file.reset();
        return beginAnswer(answerHeader("200 OK", type, size), std::move(file), withBody ? size : 0);
    }
    // Small documents are read whole, kept for the next request, and go out with their header
    // in one write.
    QByteArray content(static_cast<int>(size), Qt::Uninitialized);
    qint64 got = 0;
    while (got < size) {
        const ssize_t n = ::read(fd, content.data() + got, static_cast<size_t>(size - got));
        if (n <= 0)
            break;
        got += n;
    }
    ::close(fd);
    if (got != size)
        return finish();   // the file shrank under us: the promised length cannot be kept
    server_.documentCache().keep(fileName, st, content);
    QByteArray answer = answerHeader("200 OK", type, size, withBody ? size : 0);
    if (withBody)
        answer.append(content);
    beginAnswer(answer, nullptr, 0);
}

void HttpConnection::failRequest(int status) {
    keepAlive_ = false;
    lineMode_ = true;   // a body still on its way is not handed to the owner any more
    const QByteArray body = errorBody(status);
    const QByteArray version = parser_.head().version.isEmpty() ? QByteArray("HTTP/1.1") : parser_.head().version;
    beginAnswer(http::answerHeader(version, errorStatus(status), "text/html", body.size(), "close") + body,
                nullptr, 0);
}

void HttpConnection::beginAnswer(QByteArray head, std::unique_ptr<QIODevice> body, qint64 bodyLength) {
    // One answer per request: a second one (a late body after a time-out answer) is dropped.
    if (state_ != State::ReadingHead && state_ != State::Handling)
        return;
    state_ = State::Answering;
    docStream_ = std::move(body);
    streamLeft_ = docStream_ ? bodyLength : 0;
    deadlineMs_ = server_.nowMs() + server_.idleTimeoutMs();
    if (!head.isEmpty())
        socket_->write(head);
    pump();
}

void HttpConnection::pump() {
    if (pumping_)
        return;
    pumping_ = true;
    while (state_ == State::Answering) {
        while (docStream_ && socket_->bytesToWrite() < kSendChunk) {
            const QByteArray chunk = docStream_->read(kSendChunk);
            if (chunk.isEmpty()) {
                docStream_.reset();
                break;
            }
            if (streamLeft_ >= 0)
                streamLeft_ -= chunk.size();
            socket_->write(chunk);
        }
        socket_->flush();   // write now instead of on the next loop turn
        // What the kernel did not take yet comes back through bytesWritten.
        if (!docStream_ || socket_->bytesToWrite() > 0)
            break;
    }
    pumping_ = false;
    if (state_ != State::Answering || docStream_ || socket_->bytesToWrite() > 0)
        return;
    if (streamLeft_ > 0)
        return finish();   // a document that ended early: its length promise is broken
    answerDone();
}

void HttpConnection::answerDone() {
    if (!keepAlive_)
        return beginClose();
    state_ = State::ReadingHead;
    parser_.reset();
    lineMode_ = true;
    deadlineMs_ = server_.nowMs() + server_.idleTimeoutMs();
    processInput();   // a pipelined request may be waiting already
}

void HttpConnection::beginClose() {
    if (!server_.lingerOn())
        return finish();
    // Closing with unread input would make the kernel reset the connection and the client could
    // lose the answer: send our end-of-stream, drop what still comes, close within the linger time.
    state_ = State::Lingering;
    ::shutdown(static_cast<int>(socket_->socketDescriptor()), SHUT_WR);
    deadlineMs_ = server_.nowMs() + server_.lingerTimeoutMs();
    pending_.clear();
    socket_->readAll();
}

void HttpConnection::finish() {
    if (state_ == State::Finished)
        return;
    state_ = State::Finished;
    docStream_.reset();
    socket_->abort();
    server_.connectionEnded(this);
    deleteLater();
}

void HttpConnection::checkDeadline(qint64 nowMs) {
    if (nowMs < deadlineMs_)
        return;
    if (state_ == State::Handling || (state_ == State::ReadingHead && requestStarted()))
        return failRequest(408);
    finish();   // idle between requests, an answer nobody reads, or a linger that ran out
}

} // namespace http
