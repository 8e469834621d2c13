#pragma once
// A single-threaded HTTP server on the calling thread's Qt event loop. It serves documents from
// a directory by itself; the document events let its owner answer chosen paths or accept POSTs.
#include "document_cache.h"
#include "http_connection.h"
#include "socket_poller.h"

#include <QByteArray>
#include <QElapsedTimer>
#include <QObject>
#include <QString>
#include <QTimer>

#include <functional>
#include <memory>
#include <unordered_set>
#include <vector>

namespace tavrin::listening {
class AcceptGate;
}

namespace http {

class HttpServer : public QObject, private SocketPoller::Client {
public:
    using GetEvent = std::function<void(HttpServer &Sender, HttpConnection &Client, HttpGetFlag &Flags)>;
    using PostedDataEvent = std::function<void(HttpServer &Sender, HttpConnection &Client, quint16 Error)>;
    using ConnectionClass = std::function<HttpConnection *(qintptr descriptor, HttpServer &server)>;

    explicit HttpServer(QObject *parent = nullptr);
    ~HttpServer() override;

    void setDocDir(const QByteArray &dir) { docDir_ = dir; }
    void setDefaultDoc(const QByteArray &name) { defaultDoc_ = name; }
    void setPort(const QByteArray &portText) { port_ = portText; }
    void setAddr(const QByteArray &addr) { addr_ = addr; }
    void setLinger(bool on, int timeoutSeconds) { lingerOn_ = on; lingerTimeoutS_ = timeoutSeconds; }
    void setConnectionClass(ConnectionClass make) { connectionClass_ = std::move(make); }

    // Opens the listening socket. False (and `error` says why) when the port text names no
    // port, the port is taken, or the address is not local.
    bool start(QString *error);
    quint16 listeningPort() const;

    GetEvent OnGetDocument;
    GetEvent OnHeadDocument;
    GetEvent OnPostDocument;
    PostedDataEvent OnPostedData;

    // For the connections.
    const QByteArray &docDir() const { return docDir_; }
    const QByteArray &defaultDoc() const { return defaultDoc_; }
    QByteArray canonicalDocDir();
    DocumentCache &documentCache() { return documentCache_; }
    SocketPoller &socketPoller() { return socketPoller_; }
    bool lingerOn() const { return lingerOn_; }
    int lingerTimeoutMs() const { return lingerTimeoutS_ * 1000; }
    int idleTimeoutMs() const { return idleTimeoutMs_; }
    qint64 nowMs() const { return clock_.elapsed(); }
    // The connection has finished: it is deleted once nothing of it can be on the stack.
    void connectionEnded(HttpConnection *connection);
    // Within a turn of the poller: the connection's cached document is checked against its file
    // once the turn's requests are all read (one check then serves them all), and the
    // connection is told through answerChecked(). False outside a turn: check now.
    bool awaitCheck(HttpConnection *connection);
    void cancelAwaitedCheck(HttpConnection *connection);

private:
    // The listening socket is watched by the socket poller with the connections, so that one
    // turn of the loop serves both.
    void socketReadable() override;
    void socketWritable() override {}
    void accept(int descriptor);
    void sweep();
    void deleteEnded();
    void answerAwaited();

    // The listening socket (listening_socket.h), accepted from through acceptGate_.
    int listenDescriptor_ = -1;
    quint16 listeningPort_ = 0;
    std::unique_ptr<tavrin::listening::AcceptGate> acceptGate_;
    QByteArray docDir_ = "c:\\wwwroot";
    QByteArray defaultDoc_ = "index.htm";
    QByteArray port_ = "80";
    QByteArray addr_ = "0.0.0.0";
    QByteArray canonicalDocDir_;
    DocumentCache documentCache_;
    bool lingerOn_ = true;
    int lingerTimeoutS_ = 1;
    int idleTimeoutMs_;
    ConnectionClass connectionClass_;
    SocketPoller socketPoller_;
    std::unordered_set<HttpConnection *> connections_;
    std::vector<HttpConnection *> ended_;
    std::vector<HttpConnection *> awaitingCheck_;
    bool answeringAwaited_ = false;
    QElapsedTimer clock_;
    QTimer sweepTimer_;
};

} // namespace http
