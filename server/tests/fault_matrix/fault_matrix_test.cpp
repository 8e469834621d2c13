// Faults at every phase of a contest, one row each: the contestant's real windows in this process,
// the real tavrin-server as a process, and between them a proxy that breaks the connections. The
// teacher's commands are the server's own frames, sent toward the client by the proxy (the server
// has no command interface without its window). Every row asserts that the contestant always has
// a way forward, that the lock window is up only while a lock is live, and that the contest ends
// in the server's journal exactly once, as the client's local record says.
#include "contestant.h"
#include "fault_proxy.h"
#include "scenario.h"
#include "server_process.h"

#include "KorvelImageButton.h"
#include "client_ini.h"
#include "frame.h"
#include "local_records.h"
#include "mg_gonggao.h"
#include "mg_suoding.h"
#include "result_journal.h"
#include "protocol_texts.h"
#include "shell_texts.h"
#include "status_text.h"
#include "termination_signals.h"
#include "wire_constants.h"

#include <QApplication>
#include <QFile>
#include <QMessageBox>
#include <QTemporaryDir>
#include <QTest>
#include <gtest/gtest.h>

#include <csignal>
#include <iostream>

using namespace fault;
using tavrin::server::ResultJournal;
using tavrin::server::ResultRecord;

namespace {

const Seat kSeat{"1001", "Li", "3"};
constexpr int kContestSeconds = 120; // the clock never ends a row's contest
constexpr int kRowBudgetMs = 25000;
// Bounds on the client's reactions; generous for a shared machine, still short.
constexpr int kShortMs = 3000;
constexpr int kLoginMs = 8000;
constexpr int kReconnectMs = 5000;

// About 2,600 bytes of English words: the text travels in three pieces.
QByteArray contestText() {
    static const char *const words[] = {"quick", "brown", "fox", "jumps", "over", "the", "lazy", "dog",
                                        "while", "seven", "clever", "pupils", "type", "every", "line"};
    QByteArray text;
    for (int i = 0; text.size() < 2600; ++i)
        text += QByteArray(words[(i * 7) % 15]) + ' ';
    return text.trimmed();
}

QByteArray teacherCommand(int command) { return wire::BuildFrame(command, {}); }

// How many of the stream's messages toward the server carry this command.
int countToServer(const QByteArray &stream, int command) {
    int count = 0;
    for (const auto &message : messagesToServer(stream))
        count += message.command == command;
    return count;
}

// One row's world: server, proxy, the contestant's program, and the story they play.
struct Harness {
    QTemporaryDir dir;
    QByteArray text = contestText();
    std::unique_ptr<ServerProcess> server;
    FaultProxy proxy;
    std::unique_ptr<Contestant> client;
    Scenario story;
    std::unique_ptr<tavrin::TerminationSignals> signalWatch;
    QStringList violations;

    // The teacher's lock as the server holds it over a live connection: the last of lock, unlock,
    // force and restart that reached the client on it was a lock (the server locks a returning
    // client again when it still holds it locked). A restart order closes the connection itself
    // and ends the program; its message shows above the lock meanwhile.
    bool restartOrdered = false;
    bool lockIsLive() const {
        if (restartOrdered)
            return true;
        const std::optional<Conversation> live = proxy.liveControl();
        if (!live)
            return false;
        int last = 0;
        for (const QByteArray &message : messagesToClient(live->toClient)) {
            const int command = wire::FrameCommand(message);
            if (command == wire::LockClient || command == wire::UnlockClient || command == wire::ForceSubmit ||
                command == wire::RestartOrder)
                last = command;
        }
        return last == wire::LockClient;
    }

    // What the contestant typed, as the board must count it.
    qsizetype cursor = 0;
    int right = 0, wrong = 0;
    // The counts the client showed at its end, which its local record holds.
    QByteArray finalRight, finalWrong, finalSeconds;
    // The counts after the submission, which later keys must not move.
    QByteArray submittedRight, submittedWrong;
    // Connections and text requests before the fault, to tell a reconnection from the login.
    qsizetype controlConnectionsBefore = 0;
    int textRequestsBefore = 0;

    tavrin::Tmain *main() const { return client ? &client->main() : nullptr; }

    // The teacher, once told to, unlocks any lock the server holds on the contestant (the server
    // locks a returning client again when it still holds it locked).
    QTimer teacher;
    void unlockWhateverTheServerLocks() {
        teacher.setInterval(5);
        QObject::connect(&teacher, &QTimer::timeout, [this] {
            if (main() && main()->suoding()->isVisible() && lockIsLive())
                proxy.inject(Toward::Client, teacherCommand(wire::UnlockClient));
        });
        teacher.start();
    }

    bool setUp(QString *error) {
        QFile file(dir.filePath("text.txt"));
        if (!file.open(QIODevice::WriteOnly) || file.write(text) != text.size()) {
            *error = "cannot write the contest text";
            return false;
        }
        file.close();
        server = std::make_unique<ServerProcess>(dir.path(), file.fileName(), kContestSeconds);
        if (!server->start(error) || !proxy.listen(error))
            return false;
        if (!QTest::qWaitFor([&] { return server->listening(); }, 10000)) {
            *error = "the server never said where it listens: " + server->log();
            return false;
        }
        proxy.followServer(server->controlPort(), server->transferPort());
        tavrin::ChannelSettings channel;
        channel.controlPort = proxy.port(Channel::Control);
        channel.transferPort = proxy.port(Channel::Transfer);
        channel.connectTimeoutMs = 2000;
        channel.replyTimeoutMs = 3000;
        channel.reconnectDelaysMs = {50, 100, 200};
        client = std::make_unique<Contestant>(dir.path(), channel, kSeat, [this] { return lockIsLive(); });
        return true;
    }

    // Plays the story to its end. The program's end ends every event loop: its windows go once
    // control is back here, as the program's own do when its main returns.
    void run() {
        story.start();
        QElapsedTimer clock;
        clock.start();
        while (!story.finished() && clock.elapsed() < kRowBudgetMs) {
            (void)QTest::qWaitFor([&] { return story.finished() || (client && client->ended()); },
                            int(kRowBudgetMs - clock.elapsed()));
            if (client && client->ended())
                endClient();
        }
        if (!story.finished())
            story.fail("the row ran out of time " + story.position());
        endClient();
        allowEventLoopsAgain(); // the story's end ended every event loop too
    }

    void endClient() {
        if (!client)
            return;
        violations << client->violations;
        if (client->ended()) {
            finalRight = client->countsAtEnd().right;
            finalWrong = client->countsAtEnd().wrong;
            finalSeconds = client->countsAtEnd().seconds;
        }
        teacher.stop();
        client.reset();
        signalWatch.reset();
        allowEventLoopsAgain();
    }

    QString whyNoWayForward() const {
        QString why;
        if (client)
            client->hasWayForward(&why);
        return why;
    }

    QList<Conversation> control() const { return proxy.conversations(Channel::Control); }

    int toServerCount(int command) const {
        int count = 0;
        for (const Conversation &c : control())
            count += countToServer(c.toServer, command);
        return count;
    }

    int textRequests() const {
        int count = 0;
        for (const Conversation &c : proxy.conversations(Channel::Transfer))
            count += c.toServer.count(wire::kTransferRequest);
        return count;
    }

    // --- steps every row is made of ---

    void logIn() {
        story.then("log in", [this] { client->logIn(); })
            .waitFor("the text accepted and the main window shown", [this] { return main() && client->loggedIn(); },
                     kLoginMs, [this] { return whyNoWayForward(); });
    }

    void waitForBoard() {
        story.waitFor("the board in front, nothing to answer", [this] {
            return main() && !QApplication::activeModalWidget() && main()->isVisible();
        }, kShortMs, [this] { return whyNoWayForward(); });
    }

    void startContest() {
        waitForBoard();
        story.then("start", [this] { main()->beginksClick(); })
            .waitFor("the server told of the start", [this] { return toServerCount(wire::StartNotice) == 1; },
                     kShortMs);
    }

    // Types the next keys of the text: `good` of them as the text has them, then `bad` others.
    void type(int good, int bad) {
        waitForBoard();
        story.then("type", [this, good, bad] {
            const QByteArray keys = text.mid(cursor, good) + QByteArray(bad, '#');
            client->type(keys);
            // The board's rule: a space in the text counts neither way.
            for (char key : keys) {
                const char source = text.at(cursor++);
                right += source != ' ' && key == source;
                wrong += source != ' ' && key != source;
            }
        });
        story.check("the board counted every key", [this] {
            return main()->StaticText2->bytes() == QByteArray::number(right) &&
                   main()->StaticText1->bytes() == QByteArray::number(wrong);
        }, [this] {
            return QString("right %1 wrong %2, typed %3 right %4 wrong")
                .arg(QString(main()->StaticText2->bytes()), QString(main()->StaticText1->bytes()))
                .arg(right)
                .arg(wrong);
        });
    }

    void inject(const QString &what, int command) {
        story.then(what, [this, what, command] {
            if (!proxy.inject(Toward::Client, teacherCommand(command)))
                story.fail(what + ": no live control connection");
        });
    }

    void lock() {
        inject("the teacher locks", wire::LockClient);
        story.waitFor("the lock window up, acknowledged, the clock stopped", [this] {
            return main()->suoding()->isVisible() && toServerCount(wire::LockClient) >= 1 && !main()->Timer2.isActive();
        }, kShortMs);
    }

    void markBeforeFault() {
        story.then("note the connections so far", [this] {
            controlConnectionsBefore = control().size();
            textRequestsBefore = textRequests();
        });
    }

    void drop() {
        markBeforeFault();
        story.then("drop every connection", [this] { proxy.dropAll(); });
    }

    void expectWayForward() {
        story.waitFor("a way forward for the contestant", [this] { return client->hasWayForward(); }, kShortMs,
                      [this] { return whyNoWayForward(); });
    }

    // A lost connection after the login: told, then taken up again in the background with the
    // version and the contestant, never with a second download.
    void expectReconnection() {
        story.waitFor("a message that the connection was lost", [this] {
            return client->messages.contains(tavrin::texts::connectionDropped().text);
        }, kShortMs, [this] { return whyNoWayForward(); });
        story.waitFor("the clock running again", [this] { return main()->ContestRunning() && main()->Timer2.isActive(); },
                      kShortMs, [this] { return whyNoWayForward(); });
        story.waitFor("a new control connection with the version and the contestant", [this] {
            const QList<Conversation> all = control();
            for (qsizetype i = controlConnectionsBefore; i < all.size(); ++i)
                if (countToServer(all[i].toServer, wire::VersionCheck) == 1 &&
                    countToServer(all[i].toServer, wire::Identify) == 1 && proxy.controlLive())
                    return true;
            return false;
        }, kReconnectMs);
        story.check("no second download of the text", [this] { return textRequests() == textRequestsBefore; });
    }

    void submit() {
        waitForBoard();
        story.then("the contestant submits", [this] { main()->submitClick(); });
    }

    void expectNoticeConfirmed() {
        story.waitFor("the server's confirmation in a notice, closed by the contestant", [this] {
            return !client->confirmations.isEmpty() && !client->confirmations.last().isEmpty();
        }, kReconnectMs, [this] { return whyNoWayForward(); });
    }

    // After the submission: keys change nothing, quit keeps the local record and ends.
    void quit() {
        waitForBoard();
        story.then("keys after the submission", [this] {
            submittedRight = main()->StaticText2->bytes();
            submittedWrong = main()->StaticText1->bytes();
            client->type("more keys");
        });
        story.check("the counts did not move", [this] {
            return main()->StaticText2->bytes() == submittedRight && main()->StaticText1->bytes() == submittedWrong;
        });
        story.waitFor("quit enabled", [this] { return main()->quit->isEnabled(); }, kShortMs)
            .then("quit", [this] { main()->quitClick(); });
        expectEnd();
    }

    void expectEnd() {
        // The test body takes the ended program down; the steps after this one see no client.
        story.waitFor("the program ended", [this] { return !client; }, kShortMs,
                      [this] { return whyNoWayForward(); });
    }

    std::vector<ResultRecord> journaled() const {
        QString error;
        const auto journal = ResultJournal(server->journalPath()).load(&error);
        std::vector<ResultRecord> ours;
        if (journal)
            for (const ResultRecord &r : journal->records)
                if (r.number == kSeat.number)
                    ours.push_back(r);
        return ours;
    }

    std::vector<wire::StoredRecord> localRecords() const {
        wire::IniFile ini;
        ini.load(dir.filePath("client.ini"));
        return wire::ReadLocalRecords(ini, wire::ScrambleParams::fromIni(ini));
    }

    // The journal holds the contest `results` times (0 or 1), with the counts the client showed
    // at its end, and the local record agrees.
    void expectJournal(int results) {
        story.waitFor("the journal holding the result", [this, results] {
            return int(journaled().size()) >= results;
        }, kShortMs);
        story.check("the journal holds the contest exactly as often as it ended", [this, results] {
            return int(journaled().size()) == results;
        }, [this] { return QString("%1 lines for %2").arg(journaled().size()).arg(QString(kSeat.number)); });
        story.check("the local records match the journal in number", [this] {
            return localRecords().size() == journaled().size();
        }, [this] { return QString("%1 local records, %2 journaled").arg(localRecords().size()).arg(journaled().size()); });
        if (results == 0)
            return;
        story.check("the journal line carries the client's counts", [this] {
            const auto lines = journaled();
            if (lines.empty())
                return false;
            const ResultRecord &r = lines.front();
            return !r.unreadable && r.name == kSeat.name && r.className == kSeat.className &&
                   QByteArray::number(r.right) == finalRight && QByteArray::number(r.wrong) == finalWrong &&
                   QByteArray::number(r.secondsUsed) == finalSeconds && r.textCharacters == text.size();
        }, [this] {
            const auto lines = journaled();
            return lines.empty() ? QString("none")
                                 : QString("journal %1/%2/%3s (%4), client %5/%6/%7s")
                                       .arg(lines.front().right)
                                       .arg(lines.front().wrong)
                                       .arg(lines.front().secondsUsed)
                                       .arg(lines.front().problem)
                                       .arg(QString(finalRight), QString(finalWrong), QString(finalSeconds));
        });
        story.check("the local record carries the journal's counts", [this] {
            const auto records = localRecords();
            const auto lines = journaled();
            if (records.empty() || lines.empty())
                return false;
            const wire::LocalRecord &r = records.back().record;
            return r.number == kSeat.number && r.name == kSeat.name && r.right == QByteArray::number(lines.front().right) &&
                   r.wrong == QByteArray::number(lines.front().wrong) &&
                   r.seconds == QByteArray::number(lines.front().secondsUsed);
        });
    }

    // The teacher collects client.ini with the server stopped.
    void importLocalRecord() {
        story.then("stop the server and import client.ini", [this] {
            if (!server->terminate())
                story.fail("the server did not end on SIGTERM: " + server->log());
            QString output;
            if (!server->importRecord(dir.filePath("client.ini"), &output))
                story.fail("the import failed: " + output);
        });
    }

    void killServer() {
        story.then("kill the server", [this] { server->kill(); });
    }

    void restartServer() {
        story.then("start the server again on the same journal", [this] {
            QString error;
            if (!server->start(&error))
                story.fail("the server did not start again: " + error);
        });
        story.waitFor("the server listening again", [this] { return server->listening(); }, 10000)
            .then("the proxy follows it", [this] { proxy.followServer(server->controlPort(), server->transferPort()); });
    }

    void sigterm() {
        story.then("SIGTERM", [this] {
            tavrin::TerminationSignals::install();
            signalWatch = std::make_unique<tavrin::TerminationSignals>([this] { main()->endFromOutside(); });
            ::raise(SIGTERM);
        });
        expectEnd();
    }
};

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

// A whole contest in which nothing goes wrong but what the tap does.
void plainContest(Harness &h) {
    h.logIn();
    h.startContest();
    h.type(20, 2);
    h.submit();
    h.expectNoticeConfirmed();
    h.quit();
    h.expectJournal(1);
}

// After a lost connection mid-contest: the contestant goes on, submits, and the result arrives.
void finishAfterReconnection(Harness &h) {
    h.expectWayForward();
    h.expectReconnection();
    h.type(10, 1);
    h.submit();
    h.expectNoticeConfirmed();
    h.quit();
    h.expectJournal(1);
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
         h.expectNoticeConfirmed();
         h.quit();
         h.expectJournal(1);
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
         h.expectNoticeConfirmed();
         h.quit();
         h.expectJournal(1);
     }},
    {"DroppedWhileTyping", [](Harness &h) {
         h.logIn();
         h.startContest();
         h.type(12, 1);
         h.drop();
         finishAfterReconnection(h);
     }},
    {"DroppedWhileLocked", [](Harness &h) {
         h.logIn();
         h.startContest();
         h.type(12, 1);
         h.lock();
         h.story.then("the network goes", [&h] { h.proxy.setRefusing(true); });
         h.drop();
         h.story.waitFor("the lock window closed, the clock running again", [&h] {
             return !h.main()->suoding()->isVisible() && h.main()->Timer2.isActive();
         }, kShortMs, [&h] { return h.whyNoWayForward(); });
         h.expectWayForward();
         h.story.then("the network is back", [&h] {
             h.unlockWhateverTheServerLocks();
             h.proxy.setRefusing(false);
         });
         finishAfterReconnection(h);
     }},
    {"LockArrivesJustBeforeTheDrop", [](Harness &h) {
         h.logIn();
         h.startContest();
         h.type(12, 1);
         h.markBeforeFault();
         h.story.then("lock, and the network goes at once", [&h] {
             h.proxy.inject(Toward::Client, teacherCommand(wire::LockClient));
             h.proxy.setRefusing(true);
             h.proxy.dropAll();
         });
         h.story.waitFor("no lock window, the clock running", [&h] {
             return !h.main()->suoding()->isVisible() && h.main()->Timer2.isActive();
         }, kShortMs, [&h] { return h.whyNoWayForward(); });
         h.expectWayForward();
         h.story.then("the network is back", [&h] {
             h.unlockWhateverTheServerLocks();
             h.proxy.setRefusing(false);
         });
         finishAfterReconnection(h);
     }},
    {"DroppedWithTheNoticeOpenReportLost", [](Harness &h) {
         h.logIn();
         h.startContest();
         h.type(12, 1);
         h.markBeforeFault();
         h.proxy.setTap(dropAtCommand(Toward::Server, wire::ResultReport));
         h.submit();
         h.expectWayForward();
         h.expectNoticeConfirmed();
         h.story.check("the confirmation filled the notice of the submission", [&h] { return h.client->noticeKinds.size() == 1; });
         h.quit();
         h.expectJournal(1);
     }},
    {"DroppedWithTheNoticeOpenConfirmationLost", [](Harness &h) {
         h.logIn();
         h.startContest();
         h.type(12, 1);
         h.markBeforeFault();
         h.proxy.setTap(dropAtCommand(Toward::Client, wire::ResultReport));
         h.submit();
         h.expectWayForward();
         h.expectNoticeConfirmed();
         h.story.check("the report went out again", [&h] { return h.toServerCount(wire::ResultReport) == 2; });
         h.story.check("the confirmation filled the notice of the submission", [&h] { return h.client->noticeKinds.size() == 1; });
         h.quit();
         h.expectJournal(1);
     }},
    {"NoticeClosedBeforeTheReconnection", [](Harness &h) {
         h.logIn();
         h.startContest();
         h.type(12, 1);
         h.markBeforeFault();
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
         h.logIn();
         h.startContest();
         h.type(12, 1);
         h.markBeforeFault();
         h.killServer();
         h.expectWayForward();
         h.restartServer();
         finishAfterReconnection(h);
     }},
    {"ServerKilledBeforeItsConfirmationLeft", [](Harness &h) {
         h.logIn();
         h.startContest();
         h.type(12, 1);
         h.markBeforeFault();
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
     }},
    {"LockThenForce", [](Harness &h) {
         h.logIn();
         h.startContest();
         h.type(12, 1);
         h.lock();
         h.inject("the teacher forces the submission", wire::ForceSubmit);
         h.story.waitFor("the lock ended, the unlock acknowledged, the report sent", [&h] {
             return !h.main()->suoding()->isVisible() && h.toServerCount(wire::UnlockClient) == 1 &&
                    h.toServerCount(wire::ResultReport) == 1;
         }, kShortMs, [&h] { return h.whyNoWayForward(); });
         h.story.waitFor("the forced submission's notice", [&h] {
             return h.client->noticeKinds == QList<QByteArray>{tavrin::texts::kByServer};
         }, kShortMs, [&h] { return h.whyNoWayForward(); });
         h.expectNoticeConfirmed();
         h.quit();
         h.expectJournal(1);
     }},
    {"LockThenRestartOrder", [](Harness &h) {
         h.logIn();
         h.startContest();
         h.type(12, 1);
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
         h.logIn();
         h.startContest();
         h.type(12, 1);
         h.sigterm();
         h.expectJournal(1);
         // Collecting client.ini afterwards must not count the result twice.
         h.importLocalRecord();
         h.expectJournal(1);
     }},
    {"SigtermWithTheServerUnreachable", [](Harness &h) {
         h.logIn();
         h.startContest();
         h.type(12, 1);
         h.story.then("the network goes", [&h] { h.proxy.setRefusing(true); });
         h.drop();
         h.expectWayForward();
         h.waitForBoard();
         h.sigterm();
         h.story.check("no report reached the server", [&h] { return h.journaled().empty(); });
         h.importLocalRecord();
         h.expectJournal(1);
     }},
    {"LoneMarksTowardTheClient", [](Harness &h) {
         h.proxy.setTap(strayBefore(Toward::Client, wire::kFrameMark));
         plainContest(h);
     }},
    {"DoubleMarksTowardTheClient", [](Harness &h) {
         h.proxy.setTap(strayBefore(Toward::Client, wire::kFrameMark + wire::kFrameMark));
         plainContest(h);
     }},
    {"MarkAndGarbageTowardTheClient", [](Harness &h) {
         h.proxy.setTap(strayBefore(Toward::Client, wire::kFrameMark + "x7?\x01 junk"));
         plainContest(h);
     }},
    {"LoneMarksTowardTheServer", [](Harness &h) {
         h.proxy.setTap(strayBefore(Toward::Server, wire::kFrameMark));
         plainContest(h);
     }},
    {"DoubleMarksTowardTheServer", [](Harness &h) {
         h.proxy.setTap(strayBefore(Toward::Server, wire::kFrameMark + wire::kFrameMark));
         plainContest(h);
     }},
    {"MarkAndGarbageTowardTheServer", [](Harness &h) {
         h.proxy.setTap(strayBefore(Toward::Server, wire::kFrameMark + "x7?\x01 junk"));
         plainContest(h);
     }},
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
