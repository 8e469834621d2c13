#include "contest_engine.h"

#include "gbk.h"
#include "peer_address.h"
#include "session.h"
#include "wire_constants.h"

namespace tavrin::server {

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

bool lockedOrLocking(const RosterRow &row) {
    return row.locked ||
           (row.command == commandName(TeacherCommand::Lock) && !row.commandAcknowledged);
}

} // namespace

QString unlockThenForceName() { return commandName(TeacherCommand::Unlock) + commandName(TeacherCommand::ForceSubmit); }

bool answersCommand(const QString &command, int clientCommand) {
    for (TeacherCommand c : {TeacherCommand::Lock, TeacherCommand::Unlock, TeacherCommand::HintsOn, TeacherCommand::HintsOff})
        if (wireCommand(c) == clientCommand)
            return command == commandName(c);
    if (clientCommand == wire::ResultReport)
        return command == commandName(TeacherCommand::ForceSubmit) || command == unlockThenForceName();
    return false;
}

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
}

ContestEngine::~ContestEngine() {
    results_.flush(); // a result that arrived in the last moment is journaled and confirmed
    // Sessions report their closing to a roster that is going away: detach them first.
    for (Session *session : std::as_const(sessionByRow_))
        session->disconnect(this);
}

bool ContestEngine::loadResults(QString *error) {
    if (!results_.load(error))
        return false;
    if (results_.damagedJournalLines() > 0)
        emit event(QStringLiteral("成绩日志中有 %1 行损坏或未写完，已跳过（文件保持原样）").arg(results_.damagedJournalLines()));
    return true;
}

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
    emit event(QStringLiteral("服务器已启动：控制端口 %1，文本端口 %2，已有成绩 %3 条；%4比赛，文本 %5（%6 字）")
                   .arg(controlPort())
                   .arg(transferPort())
                   .arg(results_.all().size())
                   .arg(editionName(settings_.edition), settings_.textSource)
                   .arg(textCharacters(settings_.text)));
    return true;
}

void ContestEngine::setSettings(const ContestSettings &settings) {
    settings_ = settings;
    emit event(QStringLiteral("比赛设置：%5，文本 %1（%2 字），时间 %3 秒%4")
                   .arg(settings_.textSource)
                   .arg(textCharacters(settings_.text))
                   .arg(settings_.contestSeconds)
                   .arg(settings_.inputMethod.isEmpty() ? QString()
                                                        : QStringLiteral("，输入法 ") + gbk::toDisplay(settings_.inputMethod))
                   .arg(editionName(settings_.edition)));
}

const ResultRecord *ContestEngine::resultFor(quint64 sequence) const {
    // Sequences are dense from 1 unless a journal line was damaged; look near the expected place.
    const auto &all = results_.all();
    for (size_t i = std::min<size_t>(sequence, all.size()); i-- > 0;)
        if (all[i].sequence == sequence)
            return &all[i];
    return nullptr;
}

void ContestEngine::watchListener(const Listener &listener, const QString &channel) {
    connect(&listener, &Listener::pausing, this, [this, channel](const QString &reason) {
        emit event(QStringLiteral("%1暂时无法接受新连接（%2），每隔 %3 毫秒再试；已连接的客户机不受影响，"
                                  "其余的在系统队列中等待")
                       .arg(channel, reason)
                       .arg(Listener::kPauseMs));
    });
    connect(&listener, &Listener::caughtUp, this, [this, channel] {
        emit event(QStringLiteral("%1：等待中的连接已全部接入").arg(channel));
    });
}

void ContestEngine::acceptControl(QTcpSocket *socket) {
    auto *session = new Session(socket, setup_.scramble, setup_.keepAlive, this);
    session->rowId = roster_.addConnection(peerAddress(*socket));
    sessionByRow_.insert(session->rowId, session);
    connect(session, &Session::received, this, &ContestEngine::handle);
    connect(session, &Session::closed, this, &ContestEngine::sessionClosed);
    connect(session, &Session::overflowed, this, [this](Session *s) {
        emit event(QStringLiteral("%1 发来超长或无法分帧的数据，已断开").arg(who(s)));
    });
}

int ContestEngine::sendCommand(TeacherCommand command, const QList<int> &rowIds) {
    const QList<int> targets = rowIds.isEmpty() ? sessionByRow_.keys() : rowIds;
    int sent = 0;
    int unlockedFirst = 0;
    for (int rowId : targets) {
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
    if (row)
        watch_.closed(session->rowId, *row);
    roster_.setGone(session->rowId);
    emit event(QStringLiteral("%1 断开连接").arg(who(session)));
    if (sessionByRow_.value(session->rowId) == session)
        sessionByRow_.remove(session->rowId);
    session->deleteLater();
}

QString ContestEngine::who(const Session *session) const {
    const RosterRow *row = roster_.find(session->rowId);
    if (!row || row->number.isEmpty())
        return session->peer();
    return QStringLiteral("%1 %2（%3）").arg(gbk::toDisplay(row->number), gbk::toDisplay(row->name), session->peer());
}

} // namespace tavrin::server
