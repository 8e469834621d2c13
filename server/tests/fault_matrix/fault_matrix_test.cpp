// Faults at every phase of a contest, one row each: the contestant's real windows in this process,
// the real tavrin-server as a process, and between them a proxy that breaks the connections. The
// teacher's commands are the server's own frames, sent toward the client by the proxy (the server
// has no command interface without its window). Every row asserts that the contestant always has
// a way forward, that the lock window is up only while a lock is live, and that the contest ends
// in the server's journal exactly once, as the client's local record says.
#include "harness.h"

#include "frame.h"
#include "mg_suoding.h"
#include "shell_texts.h"
#include "wire_constants.h"

#include <QApplication>
#include <QMessageBox>
#include <gtest/gtest.h>

#include <iostream>

using namespace fault;

namespace {

// A tap that drops every connection the first time `when` holds for a chunk.
FaultProxy::Tap dropOnce(std::function<bool(Channel, Toward, const QByteArray &, const Conversation &)> when,
                         std::function<void()> also = {}) {
    auto done = std::make_shared<bool>(false);
    return [=](Channel channel, Toward toward, const QByteArray &chunk, const Conversation &sofar) {
        Verdict verdict;
        if (!*done && when(channel, toward, chunk, sofar)) {
            *done = true;
            verdict.drop = true;
            if (also)
                also();
        }
        return verdict;
    };
}

// The first chunk on the control channel toward `side` that opens `command`.
FaultProxy::Tap dropAtCommand(Toward side, int command, std::function<void()> also = {}) {
    return dropOnce([=](Channel channel, Toward toward, const QByteArray &chunk, const Conversation &) {
        return channel == Channel::Control && toward == side && opensCommand(chunk, command);
    }, std::move(also));
}

// Stray bytes before every chunk toward `side` on the control channel.
FaultProxy::Tap strayBefore(Toward side, QByteArray stray) {
    return [=](Channel channel, Toward toward, const QByteArray &, const Conversation &) {
        Verdict verdict;
        if (channel == Channel::Control && toward == side)
            verdict.prefix = stray;
        return verdict;
    };
}

// The contest's happy ending: the notice confirmed, the client closed, the result journaled once.
void confirmedAndJournaledOnce(Harness &h) {
    h.expectNoticeConfirmed();
    h.quit();
    h.expectJournal(1);
}

// The teacher collects client.ini as well: the result the server already holds stays one.
void localRecordAddsNothing(Harness &h) {
    h.importLocalRecord();
    h.expectJournal(1);
}

// A whole contest with stray bytes toward `side`: glued before every message, and once alone
// between messages, after the start.
void contestWithStrayBytes(Harness &h, Toward side, const QByteArray &stray) {
    h.proxy.setTap(strayBefore(side, stray));
    h.logIn();
    h.startContest();
    h.story.then("stray bytes alone", [&h, side, stray] {
        if (!h.proxy.inject(side, stray))
            h.story.fail("no live control connection for the stray bytes");
    });
    h.type(20, 2);
    h.submit();
    confirmedAndJournaledOnce(h);
}

// Most rows begin so: logged in, started, a dozen characters typed (one wrong), and the
// connections so far noted, to tell a reconnection from the login.
void typingUntilTheFault(Harness &h) {
    h.logIn();
    h.startContest();
    h.type(12, 1);
    h.markBeforeFault();
}

// After a lost connection mid-contest: the contestant goes on, submits, and the result arrives.
void finishAfterReconnection(Harness &h) {
    h.expectWayForward();
    h.expectReconnection();
    h.type(10, 1);
    h.submit();
    confirmedAndJournaledOnce(h);
}

// The network went while locked: the lock ends and the clock runs.
void unlockedByTheLoss(Harness &h) {
    h.story.waitFor("no lock window, the clock running again", [&h] {
        return !h.main()->suoding()->isVisible() && h.main()->Timer2.isActive();
    }, kShortMs, [&h] { return h.whyNoWayForward(); });
    h.expectWayForward();
}

// Then the network is back (the teacher unlocks the lock the server puts back on the returning
// client) and the contest ends there.
void unlockedByTheLossThenBack(Harness &h) {
    unlockedByTheLoss(h);
    h.story.then("the network is back", [&h] {
        h.unlockWhateverTheServerLocks();
        h.proxy.setRefusing(false);
    });
    finishAfterReconnection(h);
}

struct Row {
    const char *name;
    void (*story)(Harness &);
};

const Row kRows[] = {
    {"DroppedAtLogin", [](Harness &h) {
         h.proxy.setTap(dropAtCommand(Toward::Server, wire::Identify));
         h.logIn(); // the first attempt fails with a message, the contestant tries again
         h.story.check("the contestant was told", [&h] { return !h.client->messages.isEmpty(); });
         h.startContest();
         h.type(15, 1);
         h.submit();
         confirmedAndJournaledOnce(h);
     }},
    {"DroppedDuringTheTextTransfer", [](Harness &h) {
         h.proxy.setTap(dropOnce([](Channel channel, Toward toward, const QByteArray &, const Conversation &sofar) {
             return channel == Channel::Transfer && toward == Toward::Client && sofar.toClient.size() >= 1024;
         }));
         h.logIn();
         h.story.check("the contestant was told", [&h] { return !h.client->messages.isEmpty(); });
         h.story.check("the text was downloaded twice", [&h] { return h.textRequests() == 2; });
         h.startContest();
         h.type(15, 1);
         h.submit();
         confirmedAndJournaledOnce(h);
     }},
    {"LockedDuringTheLoginThenDropped", [](Harness &h) {
         // The server puts a kept lock back right after its reply to Identify; then the text
         // transfer breaks and the login fails.
         auto lockSent = std::make_shared<bool>(false);
         const auto transferBreaks = dropOnce([](Channel channel, Toward toward, const QByteArray &,
                                                 const Conversation &sofar) {
             return channel == Channel::Transfer && toward == Toward::Client && sofar.toClient.size() >= 1024;
         });
         h.proxy.setTap([=](Channel channel, Toward toward, const QByteArray &chunk, const Conversation &sofar) {
             Verdict verdict = transferBreaks(channel, toward, chunk, sofar);
             if (!*lockSent && channel == Channel::Control && toward == Toward::Client &&
                 opensCommand(chunk, wire::Identify)) {
                 *lockSent = true;
                 verdict.prefix = teacherCommand(wire::LockClient);
             }
             return verdict;
         });
         h.logIn(); // the failed login's message answered, the contestant tries again
         h.story.check("the contestant was told", [&h] { return !h.client->messages.isEmpty(); });
         h.story.check("locked in the failed login, and again by the server in the next", [&h] {
             return h.toServerCount(wire::LockClient) == 2;
         });
         h.story.then("the teacher unlocks the lock put back", [&h] { h.unlockWhateverTheServerLocks(); });
         h.startContest();
         h.type(15, 1);
         h.submit();
         confirmedAndJournaledOnce(h);
     }},
    {"DroppedWhileTyping", [](Harness &h) {
         typingUntilTheFault(h);
         h.drop();
         finishAfterReconnection(h);
     }},
    {"DroppedWhileLocked", [](Harness &h) {
         typingUntilTheFault(h);
         h.lock();
         h.story.then("the network goes", [&h] { h.proxy.setRefusing(true); });
         h.drop();
         unlockedByTheLossThenBack(h);
     }},
    {"DroppedWhileLockedAndBackBeforeTheMessageIsRead", [](Harness &h) {
         typingUntilTheFault(h);
         h.lock();
         h.story.then("the contestant reads slowly", [&h] { h.client->slowToRead = true; });
         h.drop();
         // The client is back at once and the server puts its lock back while the message of the
         // loss is still open: the lock shows once the message is read.
         h.story.waitFor("the lock put back in front, the clock stopped", [&h] {
             return QApplication::activeModalWidget() == h.main()->suoding() && h.lockIsLive() &&
                    !h.main()->Timer2.isActive();
         }, kShortMs, [&h] { return h.whyNoWayForward(); });
         h.story.then("the contestant reads as usual", [&h] { h.client->slowToRead = false; });
         h.inject("the teacher unlocks", wire::UnlockClient);
         h.type(10, 1);
         h.submit();
         confirmedAndJournaledOnce(h);
     }},
    {"LockArrivesJustBeforeTheDrop", [](Harness &h) {
         typingUntilTheFault(h);
         h.story.then("lock, and the network goes at once", [&h] {
             h.proxy.inject(Toward::Client, teacherCommand(wire::LockClient));
             h.proxy.setRefusing(true);
             h.proxy.dropAll();
         });
         unlockedByTheLossThenBack(h);
     }},
    {"LockedDroppedAndSubmittedOffline", [](Harness &h) {
         typingUntilTheFault(h);
         h.lock();
         h.story.then("the network goes", [&h] { h.proxy.setRefusing(true); });
         h.drop();
         unlockedByTheLoss(h);
         h.submit();
         // The server locks the returning client again and then confirms its report, after which
         // no unlock can reach it: nobody unlocks here.
         h.story.then("the network is back", [&h] { h.proxy.setRefusing(false); });
         h.expectNoticeConfirmed();
         h.story.check("the server was told of the unlock", [&h] { return h.toServerCount(wire::UnlockClient) == 1; });
         h.quit();
         h.expectJournal(1);
     }},
    {"DroppedWithTheNoticeOpenReportLost", [](Harness &h) {
         typingUntilTheFault(h);
         h.proxy.setTap(dropAtCommand(Toward::Server, wire::ResultReport));
         h.submit();
         h.expectWayForward();
         h.expectNoticeConfirmed();
         h.story.check("the confirmation filled the notice of the submission", [&h] { return h.client->noticeKinds.size() == 1; });
         h.quit();
         h.expectJournal(1);
     }},
    {"DroppedWithTheNoticeOpenConfirmationLost", [](Harness &h) {
         typingUntilTheFault(h);
         h.proxy.setTap(dropAtCommand(Toward::Client, wire::ResultReport));
         h.submit();
         h.expectWayForward();
         h.expectNoticeConfirmed();
         h.story.check("the report went out again", [&h] { return h.toServerCount(wire::ResultReport) == 2; });
         h.story.check("the confirmation filled the notice of the submission", [&h] { return h.client->noticeKinds.size() == 1; });
         h.quit();
         h.expectJournal(1);
         localRecordAddsNothing(h);
     }},
    {"NoticeClosedBeforeTheReconnection", [](Harness &h) {
         typingUntilTheFault(h);
         h.proxy.setTap(dropAtCommand(Toward::Server, wire::ResultReport, [&h] { h.proxy.setRefusing(true); }));
         h.story.then("the contestant will close the notice unconfirmed", [&h] {
             h.client->closeUnconfirmedNotice = true;
             h.client->hurryCountdown = true;
         });
         h.submit();
         h.story.waitFor("the unconfirmed notice closed", [&h] { return h.client->confirmations.size() == 1; },
                         kShortMs, [&h] { return h.whyNoWayForward(); });
         h.story.then("the network is back", [&h] {
             h.client->closeUnconfirmedNotice = false;
             h.proxy.setRefusing(false);
         });
         h.expectNoticeConfirmed();
         h.story.check("a second notice, confirmed from the start", [&h] {
             return h.client->noticeKinds.size() == 2 && h.client->noticesConfirmedAtOpening == 1;
         });
         h.quit();
         h.expectJournal(1);
     }},
    {"ServerKilledAndRestartedWhileTyping", [](Harness &h) {
         typingUntilTheFault(h);
         h.killServer();
         h.expectWayForward();
         h.restartServer();
         finishAfterReconnection(h);
     }},
    {"ServerKilledBeforeItsConfirmationLeft", [](Harness &h) {
         typingUntilTheFault(h);
         // The result is in the journal once the confirmation leaves: the server dies just then.
         h.proxy.setTap(dropAtCommand(Toward::Client, wire::ResultReport, [&h] { h.server->kill(); }));
         h.submit();
         h.story.waitFor("the server gone", [&h] { return !h.server->running(); }, kShortMs);
         h.expectWayForward();
         h.restartServer();
         h.expectNoticeConfirmed();
         h.story.check("the confirmation filled the notice of the submission", [&h] { return h.client->noticeKinds.size() == 1; });
         h.quit();
         h.expectJournal(1);
         localRecordAddsNothing(h);
     }},
    {"LockThenForce", [](Harness &h) {
         typingUntilTheFault(h);
         h.lock();
         h.inject("the teacher forces the submission", wire::ForceSubmit);
         h.story.waitFor("the lock ended, the unlock acknowledged, the report sent", [&h] {
             return !h.main()->suoding()->isVisible() && h.toServerCount(wire::UnlockClient) == 1 &&
                    h.toServerCount(wire::ResultReport) == 1;
         }, kShortMs, [&h] { return h.whyNoWayForward(); });
         h.story.waitFor("the forced submission's notice", [&h] {
             return h.client->noticeKinds == QList<QByteArray>{tavrin::texts::kByServer};
         }, kShortMs, [&h] { return h.whyNoWayForward(); });
         confirmedAndJournaledOnce(h);
     }},
    {"MessageWhileLocked", [](Harness &h) {
         typingUntilTheFault(h);
         h.lock();
         h.story.then("a count that is no number", [&h] {
             h.proxy.inject(Toward::Client, wire::BuildFrame(wire::EchoCount, "x"));
         });
         h.story.waitFor("its message in front of the lock", [&h] {
             return qobject_cast<QMessageBox *>(QApplication::activeModalWidget()) && !h.client->answerableUnderLock();
         }, kShortMs, [&h] { return h.whyNoWayForward(); });
         h.story.waitFor("answered, the lock still up", [&h] {
             return QApplication::activeModalWidget() == h.main()->suoding();
         }, kShortMs, [&h] { return h.whyNoWayForward(); });
         h.inject("the teacher unlocks", wire::UnlockClient);
         h.type(10, 1);
         h.submit();
         confirmedAndJournaledOnce(h);
     }},
    {"LockThenRestartOrder", [](Harness &h) {
         typingUntilTheFault(h);
         h.lock();
         h.story.then("the teacher orders a restart", [&h] { h.restartOrdered = true; });
         h.inject("restart", wire::RestartOrder);
         h.story.waitFor("the restart message in front of the lock", [&h] {
             auto *box = qobject_cast<QMessageBox *>(QApplication::activeModalWidget());
             return box && !h.client->answerableUnderLock();
         }, kShortMs, [&h] { return h.whyNoWayForward(); });
         h.expectEnd();
         // A restart ends the contest without a result, by the protocol: nothing to journal or keep.
         h.story.check("no report was sent", [&h] { return h.toServerCount(wire::ResultReport) == 0; });
         h.expectJournal(0);
     }},
    {"SigtermWhileTyping", [](Harness &h) {
         typingUntilTheFault(h);
         h.sigterm();
         h.expectJournal(1);
         localRecordAddsNothing(h);
     }},
    {"SigtermWithTheServerUnreachable", [](Harness &h) {
         typingUntilTheFault(h);
         h.story.then("the network goes", [&h] { h.proxy.setRefusing(true); });
         h.drop();
         h.expectWayForward();
         h.waitForBoard();
         h.sigterm();
         h.story.check("no report reached the server", [&h] { return h.journaled().empty(); });
         h.importLocalRecord();
         h.expectJournal(1, Harness::Source::LocalRecord);
     }},
    {"LoneMarksTowardTheClient",
     [](Harness &h) { contestWithStrayBytes(h, Toward::Client, wire::kFrameMark); }},
    {"DoubleMarksTowardTheClient",
     [](Harness &h) { contestWithStrayBytes(h, Toward::Client, wire::kFrameMark + wire::kFrameMark); }},
    {"MarkAndGarbageTowardTheClient",
     [](Harness &h) { contestWithStrayBytes(h, Toward::Client, wire::kFrameMark + "x7?\x01 junk"); }},
    {"LoneMarksTowardTheServer",
     [](Harness &h) { contestWithStrayBytes(h, Toward::Server, wire::kFrameMark); }},
    {"DoubleMarksTowardTheServer",
     [](Harness &h) { contestWithStrayBytes(h, Toward::Server, wire::kFrameMark + wire::kFrameMark); }},
    {"MarkAndGarbageTowardTheServer",
     [](Harness &h) { contestWithStrayBytes(h, Toward::Server, wire::kFrameMark + "x7?\x01 junk"); }},
};

void PrintTo(const Row &row, std::ostream *out) { *out << row.name; }

class FaultMatrix : public ::testing::TestWithParam<Row> {};

TEST_P(FaultMatrix, ContestantKeepsAWayForwardAndTheResultIsJournaledOnce) {
    Harness h;
    QString error;
    ASSERT_TRUE(h.setUp(&error)) << error.toStdString();
    GetParam().story(h);
    h.run();
    for (const QString &failure : h.story.failures())
        ADD_FAILURE() << failure.toStdString();
    for (const QString &violation : h.violations)
        ADD_FAILURE() << violation.toStdString();
    if (HasFailure())
        std::cerr << "server log:\n" << h.server->log().toStdString();
}

INSTANTIATE_TEST_SUITE_P(Rows, FaultMatrix, ::testing::ValuesIn(kRows),
                         [](const ::testing::TestParamInfo<Row> &info) { return std::string(info.param.name); });

} // namespace
