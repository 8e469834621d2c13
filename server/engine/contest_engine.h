#pragma once
// The contest server without a window: both channels, the roster, the teacher's commands and
// the results. The console and `--headless` drive the same engine; everything runs on the
// thread that created it.
#include "contest_archive.h"
#include "listener.h"
#include "record_import.h"
#include "contest_text.h"
#include "result_store.h"
#include "retakes.h"
#include "roster.h"
#include "row_watch.h"
#include "scramble.h"
#include "session.h"
#include "text_transfer.h"

#include <QDateTime>
#include <QHash>
#include <QHostAddress>
#include <QList>
#include <QObject>
#include <QTimer>

namespace tavrin::server {


struct ContestSettings {
    QByteArray text;           // GBK, checked by prepareContestText
    QString textSource;        // where the text came from, for the teacher
    int contestSeconds = 600;
    QByteArray inputMethod;    // GBK name of the required input method; empty for none
    Edition edition = Edition::English; // which clients' edition the text is for
    CountingResult counting = CountingResult::First; // which of a number's results counts (retakes.h)
};

struct ServerSetup {
    QHostAddress address = QHostAddress::Any;
    quint16 controlPort = 2000; // 0 picks a free port
    quint16 transferPort = 2002;
    QString journalPath;
    wire::ScrambleParams scramble;
    KeepAlive keepAlive;        // of control connections
    QString keptContestPath;    // where the contest is kept across restarts; empty: not kept
    ScoreDatabaseWriter archiveScoreDatabase; // an archived contest's score database; may be empty
};

struct KeptContest;

enum class TeacherCommand { Lock, Unlock, HintsOn, HintsOff, ForceSubmit, Restart };
QString commandName(TeacherCommand command);
// What the roster shows for a forced submission of a locked client: it is unlocked first.
QString unlockThenForceName();
// Whether the client's message `clientCommand` acknowledges the roster's pending `command`.
bool answersCommand(const QString &command, int clientCommand);

class ContestEngine : public QObject {
    Q_OBJECT
public:
    ContestEngine(const ServerSetup &setup, ContestSettings settings, QObject *parent = nullptr);
    ~ContestEngine() override;

    // Add sinks before start(): start() reads the journal back and hands it to them.
    void addSink(ResultSink *sink) { results_.addSink(sink); }
    // Reads the journal back (and hands it to the sinks) without listening: start() does this first.
    bool loadResults(QString *error);
    // Makes this engine the journal's only writer; false when a running server or an import
    // holds it. start() does this too.
    bool claimJournal(QString *error) { return results_.claimJournal(error); }
    bool start(QString *error);
    quint16 controlPort() const { return control_.port(); }
    quint16 transferPort() const { return transfer_.port(); }

    const ContestSettings &settings() const { return settings_; }
    void setSettings(const ContestSettings &settings); // applies to later downloads and logins

    // Continues a contest kept across a restart: call before start(), which says so in the log.
    // Its roster rows come back away.
    void reopen(const KeptContest &kept);
    // Lines start() adds to the log (what the command line changed of a kept contest).
    void setStartNotes(const QStringList &notes) { startNotes_ = notes; }
    bool reopened() const { return reopened_; }
    const QDateTime &started() const { return started_; } // UTC; set by reopen() or start()
    // Archives this contest (contest_archive.h) and starts a new one with the same settings, no
    // results and only the rows of clients still connected. The folder, or nullopt with a reason
    // when the contest stays as it was (results still waiting for the disk, a failed write).
    std::optional<QString> startNewContest(QString *error);

    const Roster &roster() const { return roster_; }
    const RowWatch &watch() const { return watch_; } // each row's clock and failed logins
    const ResultStore &results() const { return results_; }
    const ResultRecord *resultFor(quint64 sequence) const;

    // Sends a command to the given rows, or to every online row when `rowIds` is empty.
    // Returns how many clients it went to; acknowledgements show in the roster. A locked
    // client is unlocked before it is forced to submit.
    int sendCommand(TeacherCommand command, const QList<int> &rowIds = {});

    // Imports the results of contestants' local records (client.ini files) into the journal,
    // the sinks and the roster, marked as imported. A record equal to a kept result (the same
    // number, name, right, wrong and seconds, from an earlier import or over the network) is
    // not added again. Returns one outcome per record, or per file that yields none.
    std::vector<ImportOutcome> importLocalRecords(const QStringList &files);

    // The teacher accepts or voids a kept result (most often one the checks flagged,
    // result_checks.h); the decision goes to the journal with `by` and the time. False with a
    // reason when there is no such readable result or the journal cannot be written.
    bool decideResult(quint64 sequence, Decision kind, const QString &by, QString *error);

signals:
    void event(const QString &line); // one line for the teacher's log
    void contestChanged();           // the settings changed, or a new contest began

private:
    void acceptControl(QTcpSocket *socket);
    void watchListener(const Listener &listener, const QString &channel);
    void handle(Session *session, const ControlMessage &message);
    void handleIdentify(Session *session, const QByteArray &frame);
    // The connection the same contestant left from the same computer, if it still looks alive.
    Session *staleSessionOf(const Session *session, const QByteArray &number, const QByteArray &name) const;
    void handleReport(Session *session, const ControlMessage &message);
    void handleAcknowledgement(Session *session, int command);
    // Sets the checks a result fails against what the server saw of row `rowId` (none for an import).
    void checkResultOf(ResultRecord &record, int rowId) const;
    void sessionClosed(Session *session);
    QString who(const Session *session) const;
    void keepLater();
    void keepNow();

    ServerSetup setup_;
    ContestSettings settings_;
    Listener control_;
    TextTransfer transfer_;
    Roster roster_;
    RowWatch watch_;
    ResultStore results_;
    QHash<int, Session *> sessionByRow_;
    QHash<QByteArray, ResultRecord> archivedReports_; // the results of the last contest archived
    QDateTime started_;
    bool reopened_ = false;
    QStringList startNotes_;
    bool listening_ = false;
    QTimer keepTimer_;          // a burst of roster changes makes one write
    bool keepFailed_ = false;   // the last write of the kept contest failed (said once)
};

} // namespace tavrin::server
