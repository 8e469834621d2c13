#pragma once
// The seam between the contest protocol and the client's windows.
//
// The protocol side (control and transfer channels, command dispatcher) decides what happens
// and in which order; the windows side (Tmain and the windows it owns) carries each effect
// out. Tests drive either side with a fake of the other.
#include <QByteArray>
#include <QList>
#include <QString>

namespace tavrin {

enum class MessageIcon { Error, Warning, Question, Information };

// What the main window offers the protocol (implemented by Tmain).
class ContestClient {
public:
    virtual ~ContestClient() = default;

    // Status texts, as bytes.
    virtual QByteArray usernumb() const = 0;
    virtual QByteArray username() const = 0;
    virtual QByteArray loginClass() const = 0;              // login window's Edit4
    virtual void setContestSeconds(const QByteArray &zztime) = 0;
    virtual void setTotalPage(const QByteArray &totalpage) = 0;

    // Contest text (owned by the board).
    virtual void setContestText(const QByteArray &text) = 0;
    virtual QByteArray contestText() const = 0;
    virtual int countTextChars() = 0;                        // also writes totaolzishu

    // Modal message box owned by the main window; returns when closed.
    virtual void showMessage(const QByteArray &text, const QByteArray &caption, MessageIcon icon) = 0;

    // Login window: re-enable its button with the given caption after a failure.
    virtual void loginFailed(const QByteArray &buttonCaption) = 0;
    virtual void closeLoginWindow() = 0;
    virtual void showMainWindow() = 0;
    virtual void hideMainWindow() = 0;

    // Input methods of this computer, in the platform's order, and the capture control's lock.
    virtual QList<QByteArray> installedInputMethods() const = 0;
    virtual void requireInputMethod(const QByteArray &name) = 0;

    // Hint mode: sets HintMode and shows or hides inputhelp.
    virtual void setHintMode(bool on) = 0;

    // Lock window. lockState() is suodingla's caption ("加锁", "解锁" or empty).
    virtual QByteArray lockState() const = 0;
    virtual void setLockState(const QByteArray &state) = 0;
    virtual void stopContestClock() = 0;                    // Timer2 off
    virtual void restartContestClockIfRunning() = 0;        // Timer2 on when ContestRunning
    virtual void showLockWindowModal() = 0;                 // returns when unlocked
    virtual void closeLockWindow() = 0;

    // Submission forced by the server: the finishing steps with the report sent before the
    // notice window is created; returns when the notice window has closed.
    virtual void forceSubmit() = 0;
    // The server confirmed the result: fill the current notice window, if one is open.
    virtual void confirmResult(const QByteArray &text) = 0;

    // Ends the program once control returns to the event loop (after the current handler).
    virtual void endProgram() = 0;
};

// What the windows need of the control channel (implemented by the protocol side).
class ControlLink {
public:
    virtual ~ControlLink() = default;
    // Opens the control channel (port 2000) and the transfer channel (port 2002) to host.
    virtual void open(const QString &host) = 0;
    virtual bool isConnected() const = 0;
    virtual void close() = 0;
    // Sends one whole message on the control channel; nothing is sent when not connected.
    virtual void send(const QByteArray &message) = 0;
    // Sends the result report and keeps it until the server confirms it: a report that a lost
    // connection kept from the server goes out again once the channel is back.
    virtual void sendResultReport(const QByteArray &message) { send(message); }
    // Pushes what was sent onto the network before the program ends (a bounded wait).
    virtual void flush() {}
    // IPv4 address of the local end of the control connection, dotted decimal.
    virtual QByteArray localAddress() const = 0;
};

} // namespace tavrin
