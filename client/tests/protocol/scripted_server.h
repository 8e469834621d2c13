#pragma once
// A contest server for tests that follows a script on loopback: it checks every message the
// client sends against the script, byte for byte (result reports by their unscrambled fields),
// sends the script's messages, and serves the contest text on the transfer channel as a
// stop-and-wait server does. Whatever does not match is collected in `problems`.
#include "client_frame_reader.h"

#include <QByteArray>
#include <QList>
#include <QObject>
#include <QPointer>
#include <QStringList>
#include <QTcpServer>
#include <QTcpSocket>
#include <functional>

namespace tavrin::test {

struct TextPlan {
    QByteArray text;
    int pieceSize = 400;          // each piece waits for the acknowledgement of the one before
    bool probeFirst = false;      // a probe before the first piece
    bool endBehindLastPiece = false; // the end marker in the same write as the last piece
    int dropAfterPieces = -1;     // close the transfer connection instead of piece number n + 1
    bool silent = false;          // never answer the request
};

class ScriptedServer : public QObject {
    Q_OBJECT
public:
    ScriptedServer();

    quint16 controlPort() const { return control_.serverPort(); }
    quint16 transferPort() const { return transfer_.serverPort(); }

    // The script, run in order. Expectations wait for the client; the other steps run at once.
    ScriptedServer &expect(const QByteArray &frame);
    ScriptedServer &expectReport(const QList<QByteArray> &fields);
    // Fields known only when the report comes (the clock's seconds): asked for at that moment.
    ScriptedServer &expectReport(std::function<QList<QByteArray>()> fields);
    ScriptedServer &send(const QByteArray &bytes);
    // Each piece in its own write, a few milliseconds apart, so the client reads them apart.
    ScriptedServer &sendInPieces(const QByteArray &bytes, int pieceSize);
    // Closes the control connection (the client sees the server go away).
    ScriptedServer &dropControl();
    // Runs a test action on the client from the event loop, without waiting for it to return
    // (it may open a modal window), and goes on with the script.
    ScriptedServer &act(std::function<void()> action);

    // Stops taking control connections (the server has gone for good); the port is free again.
    void close() { control_.close(); }

    // How the transfer channel answers the client's request.
    void serveText(const TextPlan &plan) { plan_ = plan; }

    bool finished() const { return step_ >= steps_.size() && !sending_; }
    QStringList problems;
    QList<ClientFrame> received;  // every message of the client, in order
    QByteArray transferReceived;  // every byte the client sent on the transfer channel
    int transferConnections = 0;

private:
    struct Step {
        enum Kind { Expect, ExpectReport, Send, Drop, Act } kind;
        QByteArray bytes;
        std::function<QList<QByteArray>()> fields;
        int pieceSize = 0;
        std::function<void()> action;
    };

    ScriptedServer &add(Step step);
    void advance();
    void controlConnected();
    void controlReadable();
    void transferConnected();
    void transferReadable();
    void sendPiece();
    void writeSlowly(QByteArray bytes, int pieceSize);

    QTcpServer control_;
    QTcpServer transfer_;
    QPointer<QTcpSocket> controlSocket_;
    QPointer<QTcpSocket> transferSocket_;
    ClientFrameReader reader_;
    QList<Step> steps_;
    qsizetype step_ = 0;
    bool sending_ = false;

    TextPlan plan_;
    QByteArray transferBuffer_;
    qsizetype textSent_ = 0;
    int piecesSent_ = 0;
    bool textDone_ = false;
};

} // namespace tavrin::test
