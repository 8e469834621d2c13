// The server's side of every control-channel message.
#include "confirmation.h"
#include "contest_engine.h"
#include "frame.h"
#include "gbk.h"
#include "result_checks.h"
#include "score_rule.h"
#include "session.h"
#include "wire_constants.h"

#include <QPointer>

namespace tavrin::server {

// Answers one client message and moves the session's roster row along: Downloading, Ready, Typing,
// then Submitted once the result is kept. No order between messages is enforced here; a case acts
// on whatever row the session holds at that moment.
void ContestEngine::handle(Session *session, const ControlMessage &message) {
    const auto field = [&](int n) { return wire::FrameField(message.frame, n); };
    switch (message.command) {
    case wire::VersionCheck:
        if (field(1) == wire::kClientVersion) {
            session->send(wire::VersionCheck, "1");
        } else {
            session->send(wire::VersionCheck, "0");
            watch_.refused(session->rowId, LoginFailure::VersionRefused);
            emit event(QStringLiteral("%1 客户端版本 %2 不符，已拒绝").arg(who(session), gbk::toDisplay(field(1))));
        }
        return;
    case wire::Identify:
        handleIdentify(session, message.frame);
        return;
    case wire::EchoCount:
        // Other counts get no answer and leave the row as it is.
        if (field(1) == "0") { // the client has the whole text
            roster_.setState(session->rowId, ClientState::Downloading);
            session->send(wire::TextComplete, {});
        }
        return;
    case wire::ContestSettings:
        // With 600 seconds and no required input method the reply is "600", the separator and an
        // empty field.
        session->send(wire::ContestSettings,
                      QByteArray::number(settings_.contestSeconds) + wire::kFieldSeparator + settings_.inputMethod);
        watch_.settingsSent(session->rowId, settings_.contestSeconds);
        return;
    case wire::TextCheck:
        // The size is in bytes, the same measure the Identify reply gives: two double-byte
        // characters count as 4.
        session->send(wire::TextCheck, QByteArray::number(settings_.text.size()));
        watch_.textChecked(session->rowId);
        roster_.setState(session->rowId, ClientState::Ready);
        return;
    case wire::StartNotice:
        watch_.started(session->rowId);
        roster_.setState(session->rowId, ClientState::Typing);
        emit event(QStringLiteral("%1 开始比赛").arg(who(session)));
        return;
    case wire::ResultReport:
        handleReport(session, message);
        return;
    // A client answers these commands with the command's own number, so the number alone tells
    // what is being acknowledged.
    case wire::LockClient:
    case wire::UnlockClient:
    case wire::HintOn:
    case wire::HintOff:
        handleAcknowledgement(session, message.command);
        return;
    default:
        emit event(QStringLiteral("%1 发来未知命令 %2，已忽略").arg(who(session)).arg(message.command));
    }
}

// Settles which roster row the connection belongs to, then brings the client back to what that row
// holds. The steps after identify() must use the new `rowId`, not the row the connection came in
// with.
void ContestEngine::handleIdentify(Session *session, const QByteArray &frame) {
    const QByteArray number = wire::FrameField(frame, 1);
    const QByteArray name = wire::FrameField(frame, 2);
    const QByteArray className = wire::FrameField(frame, 3);
    if (number.isEmpty() || number == wire::kNoParamFound) {
        session->send(wire::LoginRefused, gbk::fromUtf8("没有考生编号，请填写编号后重新登录"));
        watch_.refused(session->rowId, LoginFailure::NameRefused);
        emit event(QStringLiteral("%1 没有考生编号，已拒绝登录").arg(session->peer()));
        return;
    }
    // A client only comes back when its old connection is dead on its side, whatever this side
    // still believes: that one ends now, so the row is taken back with its lock and hints.
    if (Session *stale = staleSessionOf(session, number, name))
        stale->abort();
    // identify() may hand back a row the contestant held before. If a connection on row 7 gets row
    // 3, row 7's watch entry and map key are dropped and the session is filed under 3; otherwise
    // the map would still lead from 7 to this session.
    const int previousRow = session->rowId;
    session->rowId = roster_.identify(previousRow, number, name, className);
    if (session->rowId != previousRow) {
        watch_.forget(previousRow);
        sessionByRow_.remove(previousRow);
        sessionByRow_.insert(session->rowId, session);
        emit event(QStringLiteral("%1 重新连接").arg(who(session)));
    } else {
        emit event(QStringLiteral("%1 登录").arg(who(session)));
    }
    // Comes after the row is settled, so that the login is noted on the row that stays.
    watch_.identified(session->rowId);
    // Used without a null test: the id has just come from identify(), so the row is expected to
    // exist.
    const RosterRow *row = roster_.find(session->rowId);
    if (row->duplicateNumber)
        emit event(QStringLiteral("注意：考生编号 %1 被多台客户机使用").arg(gbk::toDisplay(number)));
    session->send(wire::Identify, QByteArray::number(settings_.text.size()));
    // A client that comes back after the text was accepted does not download it again; its row
    // keeps its state until the client shows otherwise (·6‖0‖· after a download).
    if (!row->textAccepted())
        roster_.setState(session->rowId, ClientState::Downloading);
    // It comes back unlocked and without hints: what the row still holds is sent again.
    if (row->locked) {
        // Sent straight to the client without setting a pending command on the row; the client's
        // answer arrives through handleAcknowledgement like that to a teacher's lock.
        session->send(wire::LockClient, {});
        emit event(QStringLiteral("%1 仍处于锁定状态，已重新加锁").arg(who(session)));
    }
    if (row->hints)
        session->send(wire::HintOn, {});
}

// Number, name and address must all match, and the other connection must still be open with its
// row online. The same number from another computer is therefore not cut off; handleIdentify warns
// about it through `duplicateNumber` instead.
Session *ContestEngine::staleSessionOf(const Session *session, const QByteArray &number, const QByteArray &name) const {
    const RosterRow *newcomer = roster_.find(session->rowId);
    // Saves the scan over the sessions when nobody holds the number.
    if (!newcomer || !roster_.isClaimed(number))   // the usual first login: nobody to take over from
        return nullptr;
    for (auto it = sessionByRow_.cbegin(); it != sessionByRow_.cend(); ++it) {
        const RosterRow *row = roster_.find(it.key());
        if (it.value() != session && it.value()->isOpen() && row && row->online && row->number == number &&
            row->name == name && row->address == newcomer->address)
            return it.value();
    }
    return nullptr;
}

void ContestEngine::handleReport(Session *session, const ControlMessage &message) {
    // A client that never took this contest's text, resending a report the archived contest
    // kept: it lost that confirmation and came back after 新比赛. The result stays there.
    const RosterRow *row = roster_.find(session->rowId);
    if (const auto archived = archivedReports_.constFind(message.reportRaw);
        archived != archivedReports_.cend() && row && !row->textAccepted()) {
        emit event(QStringLiteral("%1 重发了已归档比赛的 %2 号成绩，已再次确认，不计入本场比赛")
                       .arg(who(session))
                       .arg(archived->sequence));
        session->send(wire::ResultReport, confirmationText(*archived));
        return;
    }
    ResultRecord record = recordFromReport(message.reportRaw, message.reportScan);
    record.peer = session->peer();
    record.received = QDateTime::currentDateTimeUtc();
    record.contestSeconds = settings_.contestSeconds;
    // The report names the text only by its size: one that matches the text in force is that text.
    if (record.textCharacters == textCharacters(settings_.text))
        record.typeableCharacters = typeableCharacters(settings_.text);
    applyScoreRule(record);
    if (record.unreadable)
        emit event(QStringLiteral("%1 的成绩报告无法识别（%2），原样保存").arg(who(session), record.problem));
    checkResultOf(record, session->rowId);

    if (row && answersCommand(row->command, wire::ResultReport))
        roster_.acknowledge(session->rowId);
    const int rowId = session->rowId;
    QPointer<Session> sender(session);
    results_.submit(record, [this, rowId, sender](const ResultRecord &kept, bool repeated) {
        roster_.setResult(rowId, kept.sequence);
        roster_.setState(rowId, ClientState::Submitted);
        const ResultRecord *stored = resultFor(kept.sequence);
        const QString retake = stored ? attemptText(results_.attemptOf(*stored)) : QString();
        const QString checks = checksText(kept);
        emit event(QStringLiteral("%1 号成绩%2：%3 %4，得分 %5%6%7")
                       .arg(kept.sequence)
                       .arg(repeated ? QStringLiteral("（重复发送，只保存一次）") : QStringLiteral("已保存"))
                       .arg(gbk::toDisplay(kept.number), gbk::toDisplay(kept.name))
                       .arg(kept.score, 0, 'f', 1)
                       .arg(retake.isEmpty() ? QString() : QStringLiteral("，") + retake)
                       .arg(checks.isEmpty() ? QString() : QStringLiteral("，") + checks));
        if (sender)
            sender->send(wire::ResultReport, confirmationText(kept));
    });
}

// Lock and hint states are written to the roster here, on the client's answer, so the row shows
// what the client has confirmed.
void ContestEngine::handleAcknowledgement(Session *session, int command) {
    switch (command) {
    case wire::LockClient:
        // The watch and the roster keep separate notes of the lock, so both must be told.
        watch_.locked(session->rowId, true);
        roster_.setLocked(session->rowId, true);
        break;
    case wire::UnlockClient:
        watch_.locked(session->rowId, false);
        roster_.setLocked(session->rowId, false);
        break;
    case wire::HintOn:
    case wire::HintOff:
        watch_.hintsAcknowledged(session->rowId);
        roster_.setHints(session->rowId, command == wire::HintOn);
        break;
    // Returns rather than breaks, so an unexpected number cannot clear the row's pending command
    // below.
    default: return;
    }
    // The unlock before a forced submission is answered, but the submission is still owed.
    if (const RosterRow *row = roster_.find(session->rowId); row && answersCommand(row->command, command))
        roster_.acknowledge(session->rowId);
}

} // namespace tavrin::server
