/*
 * Joins the control connections, the text transfer, the roster and the result store into one
 * running contest. An accepted socket becomes a session with a roster row, and the row id is the
 * key that links the session, the row and its clock until the connection closes. Teacher commands
 * leave through that table, and the roster remembers what was sent until an answer settles it. The
 * journal is claimed and read before either port opens, and a kept contest has to be reopened
 * before that. Once listening, roster changes are gathered into short delayed writes of the kept
 * contest, and starting a new contest first archives the finished one.
 */
#include "contest_engine.h"

#include "accept_gate.h"
#include "gbk.h"
#include "kept_contest.h"
#include "peer_address.h"
#include "session.h"
#include "wire_constants.h"

namespace tavrin::server {

// The text is also state: sendCommand stores it in the row, and lockedOrLocking, answersCommand
// and sessionClosed compare against it later. Two commands must therefore never share a name.
QString commandName(TeacherCommand command) {
    switch (command) {
    case TeacherCommand::Lock: return QStringLiteral("加锁");
    case TeacherCommand::Unlock: return QStringLiteral("解锁");
    case TeacherCommand::HintsOn: return QStringLiteral("提示开");
    case TeacherCommand::HintsOff: return QStringLiteral("提示关");
    case TeacherCommand::ForceSubmit: return QStringLiteral("强制交卷");
    case TeacherCommand::Restart: return QStringLiteral("重启");
    }
    return {};
}

namespace {

int wireCommand(TeacherCommand command) {
    switch (command) {
    case TeacherCommand::Lock: return wire::LockClient;
    case TeacherCommand::Unlock: return wire::UnlockClient;
    case TeacherCommand::HintsOn: return wire::HintOn;
    case TeacherCommand::HintsOff: return wire::HintOff;
    case TeacherCommand::ForceSubmit: return wire::ForceSubmit;
    case TeacherCommand::Restart: return wire::RestartOrder;
    }
    return 0;
}

// A lock that was sent but not yet acknowledged counts as locked, because the client may already
// be acting on it when the next command arrives.
bool lockedOrLocking(const RosterRow &row) {
    return row.locked ||
           (row.command == commandName(TeacherCommand::Lock) && !row.commandAcknowledged);
}

constexpr int kKeepAfterMs = 300;

QString startedText(const QDateTime &started) {
    return started.toLocalTime().toString(QStringLiteral("yyyy-MM-dd HH:mm"));
}

} // namespace

// The joined text equals neither single name, so the client's answer to the unlock does not settle
// the row; in answersCommand only a result report does.
QString unlockThenForceName() { return commandName(TeacherCommand::Unlock) + commandName(TeacherCommand::ForceSubmit); }

// Lock, unlock and the two hint commands are answered with their own wire number, so a LockClient
// message settles only a pending 加锁. A forced submission is answered by the result itself. Restart
// has no answering message and is settled in sessionClosed.
bool answersCommand(const QString &command, int clientCommand) {
    for (TeacherCommand c : {TeacherCommand::Lock, TeacherCommand::Unlock, TeacherCommand::HintsOn, TeacherCommand::HintsOff})
        if (wireCommand(c) == clientCommand)
            return command == commandName(c);
    if (clientCommand == wire::ResultReport)
        return command == commandName(TeacherCommand::ForceSubmit) || command == unlockThenForceName();
    return false;
}

// The transfer gets a function instead of a copy of the text, so it reads whatever settings_ holds
// when it asks, including a text set later by setSettings.
ContestEngine::ContestEngine(const ServerSetup &setup, ContestSettings settings, QObject *parent)
    : QObject(parent), setup_(setup), settings_(std::move(settings)),
      transfer_([this] { return settings_.text; }), results_(setup.journalPath) {
    connect(&control_, &Listener::accepted, this, &ContestEngine::acceptControl);
    watchListener(control_, QStringLiteral("控制端口"));
    watchListener(transfer_.listener(), QStringLiteral("文本端口"));
    connect(&results_, &ResultStore::journalFailed, this, [this](const QString &reason) {
        emit event(QStringLiteral("成绩日志写入失败，稍后重试（成绩暂不确认）：%1").arg(reason));
    });
    connect(&transfer_, &TextTransfer::peerRefused, this, [this](const QString &peer, const QString &reason) {
        emit event(QStringLiteral("%1：%2，已断开").arg(peer, reason));
    });
    results_.setCountingRule(settings_.counting);
    keepTimer_.setSingleShot(true);
    keepTimer_.setInterval(kKeepAfterMs);
    connect(&keepTimer_, &QTimer::timeout, this, &ContestEngine::keepNow);
    connect(&roster_, &Roster::rowInserted, this, &ContestEngine::keepLater);
    connect(&roster_, &Roster::rowChanged, this, &ContestEngine::keepLater);
    connect(&roster_, &Roster::rowRemoved, this, &ContestEngine::keepLater);
}

ContestEngine::~ContestEngine() {
    results_.flush(); // a result that arrived in the last moment is journaled and confirmed
    // Tested after the flush, since results confirmed there can change rows and start the timer. A
    // write still pending now would be lost with the timer.
    if (keepTimer_.isActive())
        keepNow();
    // Sessions report their closing to a roster that is going away: detach them first.
    for (Session *session : std::as_const(sessionByRow_))
        session->disconnect(this);
}

bool ContestEngine::loadResults(QString *error) {
    if (!results_.load(error))
        return false;
    // Damaged lines are counted and reported but do not fail the load, so a half-written last line
    // cannot keep the server from starting.
    if (results_.damagedJournalLines() > 0)
        emit event(QStringLiteral("成绩日志中有 %1 行损坏或未写完，已跳过（文件保持原样）").arg(results_.damagedJournalLines()));
    return true;
}

// The journal is claimed before it is read, so no other writer can add to it in between, and the
// ports open only once the results are in memory. `error` must not be null, because a failed
// control port writes to it directly.
bool ContestEngine::start(QString *error) {
    if (!claimJournal(error) || !loadResults(error))
        return false;
    QString reason;
    if (!control_.listen(setup_.address, setup_.controlPort, &reason)) {
        *error = QStringLiteral("控制端口 %1 无法监听：%2").arg(setup_.controlPort).arg(reason);
        return false;
    }
    if (!transfer_.listen(setup_.address, setup_.transferPort, error))
        return false;
    // A reopened contest already has its start time and keeps it; only a fresh one is stamped
    // here. The time is UTC and startedText turns it into local time for the log.
    if (!started_.isValid())
        started_ = QDateTime::currentDateTimeUtc();
    // The list is newest first, so first() is the contest archived last. Reading its reports here
    // lets them be recognised after a restart of the server too.
    if (const QStringList archived = archivedContests(setup_.journalPath); !archived.isEmpty())
        archivedReports_ = archivedReports(archived.first(), setup_.journalPath);
    // Has to come before keepNow, which writes nothing while this is false. Until here the
    // roster's signals cause no write either.
    listening_ = true;
    keepNow(); // a new contest is kept from its start
    emit contestChanged();
    emit event(QStringLiteral("服务器已启动：控制端口 %1，文本端口 %2，已有成绩 %3 条；%4比赛，文本 %5（%6 字）")
                   .arg(controlPort())
                   .arg(transferPort())
                   .arg(results_.all().size())
                   .arg(editionName(settings_.edition), settings_.textSource)
                   .arg(textCharacters(settings_.text)));
    if (reopened_)
        emit event(QStringLiteral("重新打开 %1 开始的比赛：文本 %2，时间 %3 秒，%4计入，考生 %5 名，成绩 %6 条")
                       .arg(startedText(started_), settings_.textSource)
                       .arg(settings_.contestSeconds)
                       .arg(countingResultName(settings_.counting))
                       .arg(roster_.rows().size())
                       .arg(results_.all().size()));
    for (const QString &note : std::as_const(startNotes_))
        emit event(note);
    return true;
}

// Restoring the roster may signal changes, but nothing is written yet because the engine is not
// listening.
void ContestEngine::reopen(const KeptContest &kept) {
    started_ = kept.started;
    reopened_ = true;
    roster_.restore(kept.roster);
}

// The steps that can refuse come first: the engine's start time, roster and results are touched
// only after archiveContest has returned a folder.
std::optional<QString> ContestEngine::startNewContest(QString *error) {
    results_.flush();
    // A pending result is not in the journal yet, so archiving now would leave it out of the
    // finished contest.
    if (results_.pendingCount() > 0) {
        *error = QStringLiteral("还有 %1 份成绩未能写入成绩日志，暂不能开始新比赛").arg(results_.pendingCount());
        return std::nullopt;
    }
    keepNow(); // the archived copy holds the roster as it stands
    ContestToArchive finished;
    finished.journalPath = setup_.journalPath;
    finished.keptContestPath = setup_.keptContestPath;
    finished.started = started_;
    finished.textSource = settings_.textSource;
    finished.results = &results_.all();
    finished.counting = settings_.counting;
    finished.writeScoreDatabase = setup_.archiveScoreDatabase;
    const std::optional<QString> folder = archiveContest(finished, error);
    if (!folder)
        return std::nullopt;
    // The journal has moved into the folder by now, so the reports are read from there.
    archivedReports_ = archivedReports(*folder, setup_.journalPath);
    started_ = QDateTime::currentDateTimeUtc();
    reopened_ = false;
    QString journalError;
    // A failure here does not undo the new contest, since the old one is already archived. It is
    // logged below and the folder is still returned.
    const bool journalReady = results_.startNewJournal(&journalError);
    // The roster drops its old rows before the watch is handed it, so the clocks are set up for
    // the remaining rows only.
    roster_.startOver();
    watch_.newContest(roster_); // its countdown starts with its first StartNotice
    // The archive received a copy of the kept file, so the original still describes the finished
    // contest. Without this write a restart could reopen that one.
    keepNow();
    emit event(QStringLiteral("比赛已归档到 %1；新比赛开始于 %2（%3，文本 %4，时间 %5 秒）")
                   .arg(*folder, startedText(started_), editionName(settings_.edition), settings_.textSource)
                   .arg(settings_.contestSeconds));
    if (!journalReady)
        emit event(QStringLiteral("新的成绩日志暂时无法使用：%1").arg(journalError));
    emit contestChanged();
    return folder;
}

// A running timer is not restarted: changes at 0, 100 and 250 ms give one write at 300 ms.
// Restarting it would let a steady stream of changes put the write off without end.
void ContestEngine::keepLater() {
    if (listening_ && !setup_.keptContestPath.isEmpty() && !keepTimer_.isActive())
        keepTimer_.start();
}

void ContestEngine::keepNow() {
    keepTimer_.stop();
    if (!listening_ || setup_.keptContestPath.isEmpty())
        return;
    QString error;
    const bool kept = writeKeptContest(setup_.keptContestPath, {settings_, started_, roster_.rows()}, &error);
    if (!kept && !keepFailed_)
        emit event(QStringLiteral("%1（成绩不受影响，稍后再试）").arg(error));
    // Only the first failure in a row is logged. Failure, failure, success, failure gives two
    // lines.
    keepFailed_ = !kept;
}

void ContestEngine::setSettings(const ContestSettings &settings) {
    // Compared before the assignment below, after which both sides would be equal.
    const bool countingChanged = settings.counting != settings_.counting;
    settings_ = settings;
    // The store needs the new rule before the rows are refreshed, because their retake marks
    // depend on it.
    results_.setCountingRule(settings_.counting);
    if (countingChanged)
        roster_.refreshAll(); // what the rows say about retakes changed
    keepLater();
    emit event(QStringLiteral("比赛设置：%5，文本 %1（%2 字），时间 %3 秒%4，重考计入%6")
                   .arg(settings_.textSource)
                   .arg(textCharacters(settings_.text))
                   .arg(settings_.contestSeconds)
                   .arg(settings_.inputMethod.isEmpty() ? QString()
                                                        : QStringLiteral("，输入法 ") + gbk::toDisplay(settings_.inputMethod))
                   .arg(editionName(settings_.edition), countingResultName(settings_.counting)));
    emit contestChanged();
}

const ResultRecord *ContestEngine::resultFor(quint64 sequence) const { return results_.find(sequence); }

void ContestEngine::watchListener(const Listener &listener, const QString &channel) {
    connect(&listener, &Listener::pausing, this, [this, channel](const QString &reason) {
        emit event(QStringLiteral("%1暂时无法接受新连接（%2），每隔 %3 毫秒再试；已连接的客户机不受影响，"
                                  "其余的在系统队列中等待")
                       .arg(channel, reason)
                       .arg(listening::AcceptGate::kPauseMs));
    });
    connect(&listener, &Listener::caughtUp, this, [this, channel] {
        emit event(QStringLiteral("%1：等待中的连接已全部接入").arg(channel));
    });
}

void ContestEngine::acceptControl(QTcpSocket *socket) {
    auto *session = new Session(socket, setup_.scramble, setup_.keepAlive, this);
    // The row exists before the signals are connected, so their handlers find a valid rowId.
    session->rowId = roster_.addConnection(peerAddress(*socket));
    sessionByRow_.insert(session->rowId, session);
    connect(session, &Session::received, this, &ContestEngine::handle);
    connect(session, &Session::closed, this, &ContestEngine::sessionClosed);
    connect(session, &Session::overflowed, this, [this](Session *s) {
        emit event(QStringLiteral("%1 发来超长或无法分帧的数据，已断开").arg(who(s)));
    });
}

// An empty list reaches every connected client, so a caller whose selection is empty must not pass
// it on.
int ContestEngine::sendCommand(TeacherCommand command, const QList<int> &rowIds) {
    const QList<int> targets = rowIds.isEmpty() ? sessionByRow_.keys() : rowIds;
    int sent = 0;
    int unlockedFirst = 0;
    for (int rowId : targets) {
        // A row without a connection, such as one restored from a kept contest, yields null here
        // and is skipped without being counted.
        Session *session = sessionByRow_.value(rowId);
        if (!session || !session->isOpen())
            continue;
        const RosterRow *row = roster_.find(rowId);
        if (command == TeacherCommand::ForceSubmit && row && lockedOrLocking(*row)) {
            // A forced client closes its connection after the confirmation, so an unlock sent
            // later could never reach it: it goes first.
            session->send(wire::UnlockClient, {});
            roster_.setCommand(rowId, unlockThenForceName());
            ++unlockedFirst;
        } else {
            roster_.setCommand(rowId, commandName(command));
        }
        // With one locked client, one unlocked and one away, sent ends at 2 and unlockedFirst at
        // 1.
        session->send(wireCommand(command), {});
        ++sent;
    }
    emit event(QStringLiteral("%1：发给 %2 台客户机%3")
                   .arg(commandName(command))
                   .arg(sent)
                   .arg(unlockedFirst > 0 ? QStringLiteral("（其中 %1 台先解锁）").arg(unlockedFirst) : QString()));
    return sent;
}

void ContestEngine::sessionClosed(Session *session) {
    const RosterRow *row = roster_.find(session->rowId);
    if (row && row->command == commandName(TeacherCommand::Restart))
        roster_.acknowledge(session->rowId); // a restarting client answers by leaving
    // The watch is given the row as it stood while connected, so this comes before setGone.
    if (row)
        watch_.closed(session->rowId, *row);
    roster_.setGone(session->rowId);
    emit event(QStringLiteral("%1 断开连接").arg(who(session)));
    // If the row id has passed to another session meanwhile, that session's entry stays.
    if (sessionByRow_.value(session->rowId) == session)
        sessionByRow_.remove(session->rowId);
    // The session is still emitting its closed signal, so it is deleted later from the event loop.
    session->deleteLater();
}

// Falls back to the peer address until the client has identified itself with a number.
QString ContestEngine::who(const Session *session) const {
    const RosterRow *row = roster_.find(session->rowId);
    if (!row || row->number.isEmpty())
        return session->peer();
    return QStringLiteral("%1 %2（%3）").arg(gbk::toDisplay(row->number), gbk::toDisplay(row->name), session->peer());
}

} // namespace tavrin::server
