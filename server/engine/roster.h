#pragma once
// One row per contestant's client, as the teacher's console shows it. Rows are only added, or
// merged when a contestant who went away comes back; the owner is told of every change. A row
// keeps how far its contest came, the lock and the hints while its client is away, so that a
// client that comes back is put into the same state again.
#include <QByteArray>
#include <QHash>
#include <QObject>
#include <QString>
#include <optional>
#include <vector>

namespace tavrin::server {

enum class ClientState { Connected, Identified, Downloading, Ready, Typing, Submitted, Locked, Gone };
QString stateName(ClientState state);

struct RosterRow {
    int id = 0;
    QByteArray number; // GBK, as the client identified itself
    QByteArray name;
    QByteArray className;
    QString address;   // peer address of the control connection
    ClientState state = ClientState::Connected;    // as shown: the progress, 已锁定 over it, or 已断开
    ClientState progress = ClientState::Connected; // Connected … Submitted: how far the contest came
    bool locked = false;  // the client acknowledged a lock and no unlock since (also while away)
    bool online = true;
    bool hints = false;   // the client acknowledged hints on and not off since (also while away)
    bool duplicateNumber = false; // another row claims the same number
    QString command;              // the teacher's last command to this client
    bool commandAcknowledged = false;
    std::optional<quint64> resultSequence; // the last result kept for this row

    // The client has checked the text and started, or finished: it will not download again.
    bool textAccepted() const;
};

class Roster : public QObject {
    Q_OBJECT
public:
    using QObject::QObject;

    const std::vector<RosterRow> &rows() const { return rows_; }
    const RosterRow *find(int id) const;
    // Rows whose client is connected now.
    int onlineCount() const;
    // Some row holds this (non-empty) number.
    bool isClaimed(const QByteArray &number) const { return claims_.contains(number); }

    int addConnection(const QString &address);
    // Gives the row its identity. If a contestant with the same number and name went away
    // earlier, that row takes the connection back and `id`'s row is removed; the id of the row
    // that now holds the connection is returned. A returning row keeps its lock, its hints and,
    // once the text was accepted, its progress. Duplicate numbers are flagged, never refused.
    int identify(int id, const QByteArray &number, const QByteArray &name, const QByteArray &className);

    // Sets the progress (Connected … Submitted); a submission ends the lock.
    void setState(int id, ClientState state);
    void setLocked(int id, bool locked);
    void setHints(int id, bool on);
    void setCommand(int id, const QString &command);
    void acknowledge(int id);
    void setResult(int id, quint64 sequence);
    void setGone(int id);
    // Shows a result imported from a contestant's local record: on that contestant's row when
    // one is away, else on a row of its own (away, submitted).
    void addImported(const QByteArray &number, const QByteArray &name, quint64 sequence);

    // Puts back the rows of a contest kept across a restart, all of them away: a contestant
    // who logs in again takes a row back as after any absence.
    void restore(std::vector<RosterRow> rows);
    // A new contest: the rows of clients that are away go, the others stay without a result.
    void startOver();
    // Tells the owner that every row changed (what is shown beside them did).
    void refreshAll();

signals:
    void rowInserted(int index);
    void rowChanged(int index);
    void rowRemoved(int index);

private:
    // Adds `row` at the end with a new id, counts its number's claim; returns the id.
    int append(RosterRow row);
    template <typename Change> void change(int id, Change apply);
    void emitChanged(qsizetype index);
    qsizetype indexOf(int id) const;
    // Counts one claim more (+1) or less (-1) on `number`. When that makes it a duplicate or ends
    // that, every row holding it is flagged again; otherwise no other row's flag changes.
    void countClaim(const QByteArray &number, int delta);
    // Flags the row at `index` by the count of claims on its number.
    void flagDuplicate(qsizetype index);

    std::vector<RosterRow> rows_;
    // How many rows claim each number, kept as rows come, change and go: a login costs no
    // recount of the whole roster.
    QHash<QByteArray, int> claims_;
    int nextId_ = 1;
};

} // namespace tavrin::server
