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
#include <unordered_set>

class QSocketNotifier;

namespace http {

class HttpServer : public QObject {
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
    void connectionEnded(HttpConnection *connection) { connections_.erase(connection); }

    // Accepting stops for a moment when the process runs out of descriptors, and already while
    // fewer than this many are left for the documents and the record file.
    static constexpr int kReservedDescriptors = 32;
    static constexpr int kAcceptPauseMs = 150;

private:
    void acceptWaiting();
    // The process's descriptor limit, 0 for none; read once per round of accepts.
    static quint64 descriptorLimit();
    bool roomForAnother(quint64 limit) const;
    void pauseAccepting(const char *reason);
    void accept(qintptr descriptor);
    void sweep();

    // The listening socket, bound by a QTcpServer and then driven here: QTcpServer retries an
    // accept that fails for want of descriptors at once and for ever.
    int listenDescriptor_ = -1;
    quint16 listeningPort_ = 0;
    QSocketNotifier *acceptNotifier_ = nullptr;
    QTimer resumeTimer_;
    bool acceptFailing_ = false;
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
    QElapsedTimer clock_;
    QTimer sweepTimer_;
};

} // namespace http
