#pragma once
// The contestant's real program in this process (main window, login, notice and lock windows,
// the real control channel), and a contestant in front of it: answers what the screen shows
// and can reach, and watches that nothing is left the contestant cannot act on.
#include "control_channel.h"
#include "mg_main.h"

#include <QElapsedTimer>
#include <QList>
#include <QPointer>
#include <QSet>
#include <QStringList>
#include <QTimer>
#include <functional>
#include <memory>

namespace fault {

struct Seat {
    QByteArray number, name, className;
};

class Contestant : public QObject {
public:
    // `lockIsLive` says whether the server holds a lock over a live connection right now.
    Contestant(const QString &folder, const tavrin::ChannelSettings &channel, Seat seat,
               std::function<bool()> lockIsLive);
    ~Contestant() override;

    tavrin::Tmain &main() { return *main_; }

    // The program asked to end; as the real program does, every modal window's loop ends.
    bool ended() const { return ended_; }
    // The counts the program showed when it ended: what its local record holds.
    struct Counts {
        QByteArray right, wrong, seconds;
    };
    const Counts &countsAtEnd() const { return countsAtEnd_; }

    // Shows the login window modally, as the program does, and logs in (again after a failure).
    void logIn();
    bool loggedIn() const;

    // Keys for the board: into the capture control, and wherever else the focus is.
    void type(const QByteArray &keys);

    // How the contestant treats the score notice: it waits for the server's confirmation unless
    // told to close it once it can, and it may wait out the countdown in no time.
    bool closeUnconfirmedNotice = false;
    bool hurryCountdown = false;
    // A contestant who takes a second over every window: the client goes on meanwhile.
    bool slowToRead = false;

    // What the contestant saw.
    QList<QByteArray> messages;       // every message box's text, in order
    QList<QByteArray> confirmations;  // the confirmation text of every notice closed, in order
    QList<QByteArray> noticeKinds;    // Label4 of every score notice opened, in order
    int noticesConfirmedAtOpening = 0; // of these, already confirmed when they appeared
    QStringList violations;           // moments with no way forward, or a lock that is not

    // Whether the contestant can act now: the window in front is one they can answer, or the
    // main window with a button to press. `why` says what is in the way otherwise.
    bool hasWayForward(QString *why = nullptr) const;
    // True while the lock window covers a window the contestant must answer.
    bool answerableUnderLock() const;

private:
    QString iniPath() const;
    void tick();
    void watch();
    void answer(QWidget *modal);
    bool covered(const QWidget *window) const;

    QString folder_;
    Seat seat_;
    std::function<bool()> lockIsLive_;
    std::unique_ptr<tavrin::Tmain> main_;
    bool ended_ = false;
    Counts countsAtEnd_;
    bool wantLogin_ = false;
    QSet<const QObject *> seen_;
    QTimer poll_;
    // A fault is reported once it outlasts the client's reaction time, once per episode.
    struct Lasting {
        QElapsedTimer since;
        bool reported = false;
        bool outlasted(bool now);
    };
    Lasting lockWithoutLiveLock_;
    Lasting hiddenUnderLock_;
    QPointer<QWidget> front_; // the window in front, and since when
    QElapsedTimer frontSince_;
};

// Once a program ended inside this process (its end ends every event loop), lets dialogs run
// event loops again. Call with no modal window open.
void allowEventLoopsAgain();

} // namespace fault
