#pragma once
// What the console shows of each roster row while the contest runs, kept beside the roster:
// when the row's contest started (its StartNotice), how long it has been locked (the client's
// clock stops while it is locked), the contest length its client was given, and why its login
// failed. The contest's own countdown runs from the first StartNotice.
#include "roster.h"

#include <QHash>
#include <QString>
#include <functional>
#include <optional>

namespace tavrin::server {

enum class LoginFailure { None, VersionRefused, NameRefused, TextRefused, Dropped };
QString loginFailureName(LoginFailure failure); // empty for None

class RowWatch {
public:
    using Clock = std::function<qint64()>; // milliseconds, never going back
    explicit RowWatch(Clock clock = {});

    // What the engine saw; `rowId` is the row that holds the connection.
    void refused(int rowId, LoginFailure why);      // a version or a login refused by the server
    void identified(int rowId);                     // a new connection on the row: earlier failures are over
    void settingsSent(int rowId, int contestSeconds);
    void textChecked(int rowId);                    // the text's length went out: the client checks it now
    void started(int rowId);
    void locked(int rowId, bool on);                // the client acknowledged a lock or an unlock
    void hintsAcknowledged(int rowId);              // the client answered hints on or off
    // The connection ended; a login that did not get as far as the contest failed here.
    void closed(int rowId, const RosterRow &row);
    void forget(int rowId);                         // a row merged into the one a contestant came back to
    // A new contest: its countdown waits for its first StartNotice. The rows `roster` kept run
    // on, as the clients that stay connected do; the rows it let go are forgotten.
    void newContest(const Roster &roster);

    LoginFailure loginFailure(int rowId) const;
    // The client has answered a hint command on its current connection: a client that comes
    // back starts without hints, whatever the row keeps to send it again.
    bool hintsAnswered(int rowId) const;
    // Contest seconds on the row's clock: from its start, less the time it was locked; nothing
    // before its StartNotice.
    std::optional<int> elapsedSeconds(int rowId) const;
    // The row's contest length less its elapsed seconds, never below 0.
    std::optional<int> remainingSeconds(int rowId) const;
    // Seconds since the first StartNotice, and what is left of `contestSeconds` after them.
    std::optional<int> contestElapsedSeconds() const;
    std::optional<int> contestRemainingSeconds(int contestSeconds) const;

private:
    struct Row {
        LoginFailure failure = LoginFailure::None;
        bool textCheckedNow = false; // on the current connection, before its start
        bool hintsAnswered = false;  // on the current connection
        int contestSeconds = -1;
        qint64 startedAt = -1;
        qint64 lockedMs = 0;
        qint64 lockedSince = -1;
    };
    qint64 lockedMs(const Row &row, qint64 now) const;

    Clock clock_;
    QHash<int, Row> rows_;
    qint64 firstStart_ = -1;
};

// "m:ss" for the console: 0:05, 10:00; "h:mm:ss" from an hour on.
QString clockText(int seconds);

} // namespace tavrin::server
