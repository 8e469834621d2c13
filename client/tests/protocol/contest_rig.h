#pragma once
// A whole client — the real main window with its login, notice and lock windows and the real
// channels — against the scripted server on loopback, offscreen. The modal windows the client
// opens are answered the way a contestant would: message boxes with OK (the submit question with
// Yes), notice windows closed as soon as their button allows it.
#include "channel_rig.h"
#include "mg_main.h"

#include <QMessageBox>
#include <QTemporaryDir>

namespace tavrin::test {

class ModalDriver : public QObject {
public:
    explicit ModalDriver(Tmain *&main);
    ~ModalDriver() override;

    struct Box {
        QByteArray text;
        QByteArray caption;
    };
    struct Notice {
        QByteArray label4; // how the result was submitted
        QByteArray resu;   // the server's confirmation
        QByteArray label3;
    };
    QList<Box> boxes;
    QList<Notice> notices;
    int locks = 0;
    bool clockRanWhileLocked = false;

protected:
    // A lock can be over within one poll: every showing is counted as it happens.
    bool eventFilter(QObject *watched, QEvent *event) override;

private:
    void look();
    Tmain *&main_;
    QTimer poll_;
};

struct ContestRig {
    // clientIni: what client.ini beside the program holds before it starts (the edition, say).
    explicit ContestRig(QList<QByteArray> inputMethods = {"wubi86"}, const QByteArray &clientIni = {});
    ~ContestRig();

    // Fills the login window as a contestant would and runs it modally, as the program does,
    // until it closes; when stop() holds first, the window is closed (which ends the program).
    // True when the login succeeded: the window closed itself and the main window shows.
    bool login(const std::function<bool()> &stop = {});
    void type(const QByteArray &text);
    // Text an input method commits, as it reaches the capture control.
    void commit(const QString &text);
    // The seven fields of the report the client should send now.
    QList<QByteArray> reportNow() const;
    QByteArray loginCaption() const;
    bool connected() const;

    ScriptedServer server;
    QTemporaryDir dir;
    ChannelSettings settings;
    ControlChannel *channel = nullptr;
    Tmain *mainWindow = nullptr;
    ModalDriver modals{mainWindow};
    int endRequests = 0;

private:
    std::unique_ptr<Tmain> main_;
};

} // namespace tavrin::test
