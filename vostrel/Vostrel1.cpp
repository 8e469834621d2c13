/*
 * Connects the HTTP server to the module's two dynamic addresses, the time page and the form. A
 * GET for the time page is answered from memory; GETs for other addresses are left to the server's
 * document handling. A form POST passes through three steps: HttpServer1PostDocument prepares the
 * connection's buffer, HttpServer1PostedData fills it as data arrives, and RecordPostedForm
 * extracts the names, appends the record and answers. The buffer and its fill count live on the
 * connection, so simultaneous submissions do not mix.
 */
#include "Vostrel1.h"

#include "form_fields.h"
#include "host_report.h"
#include "record_file.h"

#include "http/document_path.h"

#include <QBuffer>
#include <QDateTime>

namespace vostrel {
namespace {

const char kTimePage[] = "/time.htm";
const char kFormAddress[] = "/cgi-bin/cgifrm1.exe";

// The handlers' addresses are matched on the decoded path, as documents are named, so that no
// spelling of "/time.htm" reaches a file of that name.
bool isAddress(const http::HttpConnection &client, const char *address) {
    const std::optional<QByteArray> path = http::decodedPath(client.path());
    // A path that cannot be decoded matches no address. Letter case is ignored, so "/TIME.HTM" is
    // the time page too.
    return path && equalsIgnoringAsciiCase(*path, address);
}

// Header and body in one memory stream, handed to the connection, which sends and frees it.
void sendGeneratedPage(http::HttpConnection &client, const QByteArray &body, const char *status = "200 OK") {
    auto stream = std::make_unique<QBuffer>();
    // The size passed is that of the body alone, as the header is put in front of it afterwards.
    stream->setData(client.answerHeader(status, "text/html", body.size()) + body);
    stream->open(QIODevice::ReadOnly);
    client.setDocStream(std::move(stream));
    client.sendDocStream();
}

} // namespace

Ttolmweb::Ttolmweb(QObject *owner)
    : QObject(owner), HttpServer1(new http::HttpServer(this)),
      CoolTrayIcon1(createTrayIcon(QStringLiteral("Tavrin web publishing"))) {
    using namespace std::placeholders;
    // The callbacks hold a bare pointer to this object, so they may run only while it lives; the
    // server is created with it as owner.
    HttpServer1->OnGetDocument = std::bind(&Ttolmweb::HttpServer1GetDocument, this, _1, _2, _3);
    HttpServer1->OnHeadDocument = std::bind(&Ttolmweb::HttpServer1HeadDocument, this, _1, _2, _3);
    HttpServer1->OnPostDocument = std::bind(&Ttolmweb::HttpServer1PostDocument, this, _1, _2, _3);
    HttpServer1->OnPostedData = std::bind(&Ttolmweb::HttpServer1PostedData, this, _1, _2, _3);
}

Ttolmweb::~Ttolmweb() = default;

bool Ttolmweb::startServing(const QByteArray &docDir, const QByteArray &port, QString *error) {
    HttpServer1->setDocDir(docDir);
    HttpServer1->setDefaultDoc("index.htm");
    HttpServer1->setPort(port);
    // The POST handlers cast each connection to TMyHttpConnection without a check, so this factory
    // must be set before the server starts and must keep returning that type.
    HttpServer1->setConnectionClass([](qintptr descriptor, http::HttpServer &server) {
        return new TMyHttpConnection(descriptor, server);
    });
    return HttpServer1->start(error);
}

// Deletion waits for the event loop, so a caller that is itself one of this object's methods can
// still return normally.
void Ttolmweb::FormClose() { deleteLater(); }

void Ttolmweb::HttpServer1GetDocument(http::HttpServer &, http::HttpConnection &Client, http::HttpGetFlag &Flags) {
    if (isAddress(Client, kTimePage))
        SendTimePage(Client, Flags);
}

void Ttolmweb::HttpServer1HeadDocument(http::HttpServer &, http::HttpConnection &, http::HttpGetFlag &) {
    // HEAD is plain document serving, "/time.htm" included.
}

void Ttolmweb::HttpServer1PostDocument(http::HttpServer &, http::HttpConnection &Client, http::HttpGetFlag &Flags) {
    if (!isAddress(Client, kFormAddress)) {
        Flags = http::HttpGetFlag::hg404;
        return;
    }
    auto &client = static_cast<TMyHttpConnection &>(Client);
    Flags = http::HttpGetFlag::hgAcceptData;
    // Must come before the resize below, so that a refused length never determines an allocation.
    if (client.bodyLengthRefusal())
        return;   // the server answers the refusal; no body is received
    client.setLineMode(false);
    // The extra byte holds the NUL: a declared length of 20 gives 21 bytes, with the body in 0 to
    // 19 and the NUL at 20 once complete.
    client.PostBuffer.resize(static_cast<int>(client.requestContentLength()) + 1);
    // The connection may have carried an earlier POST, whose count would put the new body at the
    // wrong offset.
    client.PostReceived = 0;
}

void Ttolmweb::HttpServer1PostedData(http::HttpServer &, http::HttpConnection &Client, quint16) {
    auto &client = static_cast<TMyHttpConnection &>(Client);
    const qint64 declared = client.requestContentLength();
    // The body may arrive in pieces. With 30 bytes declared and 12 received, the next call asks
    // for at most 18 and stores them from offset 12.
    const qint64 remaining = declared - client.PostReceived;
    if (remaining <= 0) {
        char scratch[256];
        client.receive(scratch, 255);   // bytes beyond the declared length are dropped
        return;
    }
    const qint64 count = client.receive(client.PostBuffer.data() + client.PostReceived, remaining);
    // Nothing was stored, so the count stays as it is and a later call resumes at the same offset.
    if (count <= 0)
        return;
    client.PostReceived += static_cast<qint32>(count);
    client.PostBuffer[client.PostReceived] = '\0';
    // True once per body: afterwards nothing remains, and further data takes the scratch branch
    // above.
    if (client.PostReceived == declared)
        RecordPostedForm(client);
}

void Ttolmweb::SendTimePage(http::HttpConnection &Client, http::HttpGetFlag &Flags) {
    // Tells the server that this handler produces the whole answer, so it does not look for a
    // document.
    Flags = http::HttpGetFlag::hgWillSendMySelf;
    sendGeneratedPage(Client, timePageBody(QDateTime::currentDateTime()));
}

void Ttolmweb::RecordPostedForm(TMyHttpConnection &Client) {
    const QByteArray first = formFieldValue(Client.PostBuffer.constData(), Client.PostReceived, "FirstName");
    const QByteArray last = formFieldValue(Client.PostBuffer.constData(), Client.PostReceived, "LastName");
    const QByteArray peer = Client.peerAddr();
    // Built once, so that a failure report quotes exactly the line that could not be written.
    const QByteArray line = recordLine(QDateTime::currentDateTime(), first, last, peer);
    const QByteArray fileName = recordFileName();
    // An empty result means the record was written; otherwise it holds the reason.
    const QByteArray failure = appendRecord(fileName, line);
    if (!failure.isEmpty()) {
        // The submitter learns that it was lost, the host what was lost and why.
        reportToHost(notRecordedReport(failure, fileName, line));
        sendGeneratedPage(Client, formNotRecordedBody(first, last, peer), "500 Internal Server Error");
        return;
    }
    sendGeneratedPage(Client, formAnswerBody(first, last, peer));
}

} // namespace vostrel
