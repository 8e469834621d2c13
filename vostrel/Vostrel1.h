#pragma once
// The web module's own unit: the hidden owner of the server and the tray icon, the connection
// class with its POST buffer, and the handlers of the time page and the form capture.
#include "http/http_server.h"
#include "tray_icon.h"

#include <QObject>

#include <memory>

namespace vostrel {

class TMyHttpConnection : public http::HttpConnection {
public:
    using http::HttpConnection::HttpConnection;

    QByteArray PostBuffer;    // the body of the current POST, NUL-terminated; declared length + 1
    qint32 PostReceived = 0;  // body bytes stored in PostBuffer so far
};

// Never shown: it only owns the server and the icon and carries their handlers. Closing it
// (FormClose) frees it, which stops the server, ends its connections and removes the icon.
class Ttolmweb : public QObject {
public:
    explicit Ttolmweb(QObject *owner);
    ~Ttolmweb() override;

    // Sets the document directory, default document, port and connection class, and starts.
    bool startServing(const QByteArray &docDir, const QByteArray &port, QString *error);
    void FormClose();

    http::HttpServer *HttpServer1;

private:
    void HttpServer1GetDocument(http::HttpServer &Sender, http::HttpConnection &Client, http::HttpGetFlag &Flags);
    void HttpServer1HeadDocument(http::HttpServer &Sender, http::HttpConnection &Client, http::HttpGetFlag &Flags);
    void HttpServer1PostDocument(http::HttpServer &Sender, http::HttpConnection &Client, http::HttpGetFlag &Flags);
    void HttpServer1PostedData(http::HttpServer &Sender, http::HttpConnection &Client, quint16 Error);
    void SendTimePage(http::HttpConnection &Client, http::HttpGetFlag &Flags);
    void RecordPostedForm(TMyHttpConnection &Client);

    std::unique_ptr<TrayIcon> CoolTrayIcon1;
};

} // namespace vostrel
