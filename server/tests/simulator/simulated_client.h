#pragma once
// A light contest client on the wire library: it logs in, downloads the text and submits like
// the real client, acknowledges the teacher's commands, and records what it received. Many of
// them run in one thread, so tests and the benchmark can put hundreds on one server.
#include "frame_reader.h"
#include "scramble.h"

#include <QByteArray>
#include <QElapsedTimer>
#include <QList>
#include <QObject>
#include <QTcpSocket>

namespace tavrin::sim {

struct Identity {
    QByteArray number;
    QByteArray name;
    QByteArray className;
};

struct Score {
    int seconds = 0;
    int right = 0;
    int wrong = 0;
};

class SimulatedClient : public QObject {
    Q_OBJECT
public:
    SimulatedClient(QString host, quint16 controlPort, quint16 transferPort, Identity identity,
                    QObject *parent = nullptr);

    void setScrambleParams(const wire::ScrambleParams &params) { scramble_ = params; }
    // What a forced submission reports.
    void setScore(const Score &score) { score_ = score; }

    void start();                     // opens both channels; the version goes out on connection
    void submit();                    // sends the result report built from the score
    void sendControl(const QByteArray &bytes); // raw bytes, for split, joined or broken input
    void disconnectFromServer();

    static QByteArray plainReport(const Identity &identity, const Score &score, int characters);

    const Identity &identity() const { return identity_; }
    const QByteArray &text() const { return text_; }
    bool isReady() const { return ready_; }
    bool isLocked() const { return locked_; }
    bool hintsOn() const { return hints_; }
    int contestSeconds() const { return contestSeconds_; }
    const QByteArray &confirmation() const { return confirmation_; }
    const QByteArray &refusal() const { return refusal_; }
    const QList<QByteArray> &framesReceived() const { return frames_; }
    qint64 confirmationLatencyNs() const { return latencyNs_; }
    bool restartOrdered() const { return restartOrdered_; }
    bool controlClosed() const { return control_.state() == QAbstractSocket::UnconnectedState; }

signals:
    void ready();
    void confirmed();
    void refused();
    void closed();

private:
    void onControlData();
    void onTransferData();
    void handle(const QByteArray &frame);
    void sendFrame(int command, const QByteArray &payload);
    QByteArray localAddress() const;

    QString host_;
    quint16 controlPort_;
    quint16 transferPort_;
    Identity identity_;
    Score score_;
    wire::ScrambleParams scramble_;
    QTcpSocket control_;
    QTcpSocket transfer_;
    wire::FrameReader reader_;
    QByteArray transferBuffer_;
    QByteArray text_;
    QByteArray confirmation_;
    QByteArray refusal_;
    QList<QByteArray> frames_;
    QElapsedTimer submitTimer_;
    qint64 latencyNs_ = -1;
    int contestSeconds_ = 0;
    bool ready_ = false;
    bool locked_ = false;
    bool hints_ = false;
    bool restartOrdered_ = false;
};

} // namespace tavrin::sim
