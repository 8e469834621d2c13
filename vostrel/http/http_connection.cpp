#include "http_connection.h"

#include "document_path.h"
#include "http_answers.h"
#include "http_limits.h"
#include "http_server.h"

#include <QIODevice>

#include <sys/stat.h>
#include <unistd.h>

#include <cstring>

namespace http {

HttpConnection::HttpConnection(qintptr descriptor, HttpServer &server)
    : QObject(&server), stream_(descriptor, server.socketPoller()), server_(server) {
    deadlineMs_ = server_.nowMs() + server_.idleTimeoutMs();
    stream_.onReadable = [this] { onReadable(); };
    stream_.onWritten = [this] {
        if (state_ == State::Answering) {
            deadlineMs_ = server_.nowMs() + server_.idleTimeoutMs();
            pump();
        }
    };
    stream_.onBroken = [this] { finish(); };
}

HttpConnection::~HttpConnection() = default;

qint64 HttpConnection::requestContentLength() const {
    const RequestHead &h = parser_.head();
    return h.lengthState == RequestHead::Length::Given ? h.contentLength : 0;
}

QByteArray HttpConnection::peerAddr() const { return stream_.peerAddress(); }

QByteArrayView HttpConnection::connectionHeaderText() const {
    // HTTP/1.1 stays open unless told otherwise; HTTP/1.0 only when the client asked for it.
    // Say so only where the client's default differs from what happens.
    const bool http11 = parser_.head().isHttp11();
    return keepAlive_ ? (http11 ? "" : "keep-alive") : (http11 ? "close" : "");
}

QByteArray HttpConnection::answerHeader(QByteArrayView status, QByteArrayView contentType,
                                        qint64 contentLength) const {
    return http::answerHeader(version(), status, contentType, contentLength, connectionHeaderText());
}

QByteArray HttpConnection::cachedOkHead(CachedDocument &doc, QByteArrayView type) const {
    const QByteArrayView connection = connectionHeaderText();
    if (doc.okHead.isEmpty() || doc.okHeadVersion != version() || doc.okHeadConnection != connection) {
        doc.okHead = answerHeader("200 OK", type, doc.size);
        doc.okHeadVersion = version();
        doc.okHeadConnection = connection.toByteArray();
    }
    return doc.okHead;
}

void HttpConnection::setDocStream(std::unique_ptr<QIODevice> stream) { docStream_ = std::move(stream); }

void HttpConnection::sendDocStream() { beginStreamAnswer({}, std::move(docStream_), -1); }

void HttpConnection::answerNotFound() {
    const QByteArray body = notFoundBody(path());
    // A HEAD answer never carries a body, or the next answer on the connection would be misread.
    beginAnswer(answerHeader("404 Not Found", "text/html", body.size()), method() != "HEAD" ? body : QByteArray());
}

void HttpConnection::setLineMode(bool on) {
    lineMode_ = on;
    if (!on) {
        stream_.setReading(true);
        QMetaObject::invokeMethod(this, [this] { deliverBody(); }, Qt::QueuedConnection);
    }
}

qint64 HttpConnection::receive(char *into, qint64 max) {
    if (max <= 0)
        return 0;
    const qint64 fromPending = std::min<qint64>(max, pending_.size());
    if (fromPending > 0) {
        std::memcpy(into, pending_.constData(), static_cast<size_t>(fromPending));
        pending_.remove(0, static_cast<int>(fromPending));
    }
    // An end of stream met here is met again by the next read, where it ends the connection.
    const qint64 fromSocket = fromPending < max ? stream_.read(into + fromPending, max - fromPending) : 0;
    return fromPending + std::max<qint64>(fromSocket, 0);
}

bool HttpConnection::requestStarted() const {
    return state_ != State::ReadingHead || !pending_.isEmpty() || parser_.started();
}

void HttpConnection::start() { onReadable(); }

void HttpConnection::onReadable() {
    switch (state_) {
    case State::Lingering: {
        // The client's leftovers, dropped so they cannot reset the close; its end of stream
        // ends the linger. A bounded amount per notification, so a client that keeps sending
        // cannot hold the loop.
        char scratch[16384];
        qint64 got = 0;
        for (int reads = 0; reads < 4 && (got = stream_.read(scratch, sizeof scratch)) > 0; ++reads) {
        }
        if (got < 0)
            finish();
        return;
    }
    case State::ReadingHead:
        processInput();
        return;
    case State::Handling:
    case State::Answering:
        // In line mode the next request waits in the kernel until this answer is out, so a
        // client that sends faster than it is served is slowed by TCP, not stored by us; a body
        // is handed to the owner as it arrives.
        if (lineMode_)
            stream_.setReading(false);
        else
            deliverBody();
        return;
    case State::Finished:
        return;
    }
}

bool HttpConnection::fillPending(bool *drained) {
    char chunk[16384];
    const qint64 room = std::min<qint64>(kMaxHeadBytes + 2 - pending_.size(), sizeof chunk);
    const qint64 got = room > 0 ? stream_.read(chunk, room) : 0;
    if (got < 0) {
        finish();   // the client is gone, or will never finish what it started
        return false;
    }
    pending_.append(chunk, static_cast<int>(got));
    if (got > 0)
        readMoment_ = server_.documentCache().moment();
    // A read that returns less than it asked for emptied the kernel's buffer.
    if (drained)
        *drained = got < room;
    return got > 0;
}

void HttpConnection::processInput() {
    // An answer finished inside dispatch() comes back here through answerDone(): loop, do not
    // recurse, or a client pipelining many requests would deepen the stack without end.
    if (readingInput_)
        return;
    readingInput_ = true;
    // Once the kernel's buffer is empty, the next request brings a notification of its own:
    // do not spend a read to hear "nothing yet".
    bool drained = false;
    bool needMore = pending_.isEmpty();
    while (state_ == State::ReadingHead) {
        if (needMore && (drained || !fillPending(&drained)))
            break;
        switch (parser_.parse(pending_)) {
        case RequestHeadParser::Result::NeedMore:
            needMore = true;
            break;
        case RequestHeadParser::Result::Failed:
            failRequest(parser_.failureStatus());
            break;
        case RequestHeadParser::Result::Done:
            state_ = State::Handling;
            dispatch();
            needMore = pending_.isEmpty();
            break;
        }
    }
    readingInput_ = false;
}

void HttpConnection::dispatch() {
    const RequestHead &h = parser_.head();
    const bool isPost = h.method == "POST";
    // A body whose end cannot be told is refused before anything else, whatever the address:
    // bytes we cannot frame must never be read as the next request. The limits on a body's
    // length apply only where a body is read (a POST that a handler accepts, below).
    if (h.transferEncoding)
        return failRequest(501);
    if (h.lengthState == RequestHead::Length::Malformed)
        return failRequest(400);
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
        else if (const int refusal = bodyLengthRefusal())
            failRequest(refusal);
        return;
    }
}

int HttpConnection::bodyLengthRefusal() const {
    const RequestHead &h = parser_.head();
    if (h.lengthState == RequestHead::Length::Absent)
        return 411;
    if (h.lengthState == RequestHead::Length::Malformed || h.contentLength <= 0)
        return 400;
    return h.contentLength > kMaxPostBody ? 413 : 0;
}

void HttpConnection::deliverBody() {
    // The owner takes the bytes with receive(); stop when it takes none, it waits for more.
    while (!lineMode_ && server_.OnPostedData && (state_ == State::Handling || state_ == State::Answering)) {
        if (pending_.isEmpty() && !fillPending())
            return;
        const int before = pending_.size();
        server_.OnPostedData(server_, *this, 0);
        if (pending_.size() >= before) {
            stream_.setReading(false);   // it takes nothing now: keep the rest in the kernel
            return;
        }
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
    DocumentCache &cache = server_.documentCache();
    if (cache.checkDue(fileName, readMoment_) && server_.awaitCheck(this)) {
        awaitingCheck_ = true;
        stream_.holdInterest();
        return;
    }
    if (CachedDocument *cached = cache.find(fileName, readMoment_)) {
        const QByteArray head = cachedOkHead(*cached, type);
        if (cached->file)
            return beginFileAnswer(head, withBody ? cached->file : nullptr, cached->size);
        return beginAnswer(head, withBody ? cached->content : QByteArray());
    }
    struct stat st;
    const int fd = openDocument(fileName, server_.canonicalDocDir(), &st);
    if (fd < 0)
        return answerNotFound();
    const qint64 size = st.st_size;
    // Larger documents stay open and go out from the kernel, never through our memory.
    if (size > DocumentCache::kMaxDocument) {
        auto file = cache.keepOpen(fileName, st, fd);
        return beginFileAnswer(answerHeader("200 OK", type, size), withBody ? std::move(file) : nullptr, size);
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
    cache.keep(fileName, st, content);
    beginAnswer(answerHeader("200 OK", type, size), withBody ? content : QByteArray());
}

void HttpConnection::answerChecked() {
    awaitingCheck_ = false;
    if (state_ == State::Handling)
        serveDocument(method() == "GET");
    stream_.releaseInterest();
}

void HttpConnection::failRequest(int status) {
    keepAlive_ = false;
    lineMode_ = true;   // a body still on its way is not handed to the owner any more
    const QByteArray body = errorBody(status);
    const QByteArray version = parser_.head().version.isEmpty() ? QByteArray("HTTP/1.1") : parser_.head().version;
    beginAnswer(http::answerHeader(version, errorStatus(status), "text/html", body.size(), "close"), body);
}

bool HttpConnection::startAnswering() {
    // One answer per request: a second one (a late body after a time-out answer) is dropped.
    if (state_ != State::ReadingHead && state_ != State::Handling)
        return false;
    state_ = State::Answering;
    deadlineMs_ = server_.nowMs() + server_.idleTimeoutMs();
    return true;
}

void HttpConnection::beginAnswer(const QByteArray &head, const QByteArray &body) {
    if (!startAnswering())
        return;
    docStream_.reset();
    sendFile_.reset();
    streamLeft_ = 0;
    // An answer after which the connection closes takes the end of stream along.
    stream_.write(head, body, !keepAlive_);
    pump();
}

void HttpConnection::beginStreamAnswer(const QByteArray &head, std::unique_ptr<QIODevice> body, qint64 bodyLength) {
    if (!startAnswering())
        return;
    docStream_ = std::move(body);
    sendFile_.reset();
    streamLeft_ = docStream_ ? bodyLength : 0;
    if (!head.isEmpty())
        stream_.write(head);
    pump();
}

void HttpConnection::beginFileAnswer(const QByteArray &head, std::shared_ptr<const OpenFile> file, qint64 bodyLength) {
    if (!startAnswering())
        return;
    docStream_.reset();
    sendFile_ = std::move(file);
    sendOffset_ = 0;
    streamLeft_ = sendFile_ ? bodyLength : 0;
    if (streamLeft_ == 0)
        sendFile_.reset();
    if (sendFile_)
        stream_.setCorked(true);
    answerHeadBytes_ = head.size();
    stream_.write(head);
    pump();
}

bool HttpConnection::sendFromFile() {
    // One piece per turn: the other connections' answers go out in between, and the client
    // drains one piece while the next is sent. Pieces end where a multiple of kFileSendChunk of
    // the answer, head included, ends: the head leaves with the first piece, which is shorter by
    // its length. Pieces that ran over those ends cost the kernel more per byte (a kept-alive
    // 1 MiB answer took 1.3 to 1.5 times the CPU time), as did larger pieces.
    if (!sendFile_ || stream_.bytesToWrite() > 0)
        return true;
    const qint64 piece = kFileSendChunk - (answerHeadBytes_ + sendOffset_) % kFileSendChunk;
    const qint64 n = stream_.sendFile(sendFile_->fd(), &sendOffset_, std::min(streamLeft_, piece));
    if (n == TcpStream::kFileEnded)
        return false;
    if (n > 0) {   // otherwise onWritten brings us back, or the connection broke
        if (sendOffset_ == n)
            stream_.setCorked(false);   // the head has left with the first piece
        streamLeft_ -= n;
        if (streamLeft_ == 0)
            sendFile_.reset();
        else
            stream_.notifyWhenWritable();
    }
    return true;
}

void HttpConnection::pump() {
    if (pumping_)
        return;
    pumping_ = true;
    // Every write goes to the kernel at once; what it does not take yet comes back through
    // onWritten.
    if (state_ == State::Answering && !sendFromFile())
        sendFile_.reset();   // the file shrank: the length promise below cannot be kept
    while (state_ == State::Answering && docStream_ && stream_.bytesToWrite() < kSendChunk) {
        const QByteArray chunk = docStream_->read(kSendChunk);
        if (chunk.isEmpty()) {
            docStream_.reset();
            break;
        }
        if (streamLeft_ >= 0)
            streamLeft_ -= chunk.size();
        stream_.write(chunk);
    }
    pumping_ = false;
    if (stream_.broken())
        return finish();
    if (state_ != State::Answering || docStream_ || sendFile_ || stream_.bytesToWrite() > 0)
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
    stream_.setReading(true);
    // A request already read goes on at once; one still in the kernel is reported by the poller,
    // which spares a read that mostly finds nothing after an answer that took several turns.
    if (!pending_.isEmpty())
        processInput();
}

void HttpConnection::beginClose() {
    if (!server_.lingerOn())
        return finish();
    // Closing with unread input would make the kernel reset the connection and the client could
    // lose the answer: send our end-of-stream, drop what still comes, close within the linger time.
    state_ = State::Lingering;
    stream_.shutdownWrite();
    deadlineMs_ = server_.nowMs() + server_.lingerTimeoutMs();
    pending_.clear();
    stream_.setReading(true);
    onReadable();
}

void HttpConnection::finish() {
    if (state_ == State::Finished)
        return;
    state_ = State::Finished;
    if (awaitingCheck_)
        server_.cancelAwaitedCheck(this);
    docStream_.reset();
    sendFile_.reset();
    stream_.close();
    server_.connectionEnded(this);
}

void HttpConnection::checkDeadline(qint64 nowMs) {
    if (nowMs < deadlineMs_)
        return;
    if (state_ == State::Handling || (state_ == State::ReadingHead && requestStarted()))
        return failRequest(408);
    finish();   // idle between requests, an answer nobody reads, or a linger that ran out
}

} // namespace http
