// Whole contests against the headless engine on loopback, with simulated clients.
#include "engine_fixture.h"

#include "confirmation.h"
#include "frame.h"
#include "gbk.h"
#include "result_journal.h"
#include "score_rule.h"
#include "wire_constants.h"

#include <QProcess>
#include <netinet/in.h>
#include <netinet/tcp.h>
#include <sys/socket.h>
#include <unistd.h>

using namespace tavrin::server;
using tavrin::sim::Score;

namespace {

// Three contestants log in before the first one submits. Each result is then checked in four
// places that must agree: the engine's list, the confirmation, the roster and the journal.
TEST_F(EngineFixture, WholeContestWithThreeClientsJournalsEachResultExactly) {
    const QByteArray text = tavrin::server::sampleContestText();
    startServer(text, 300);
    struct Contestant {
        QByteArray number, name, className;
        Score score;
    };
    const Contestant contestants[] = {
        {"1001", gbk::fromUtf8("李明"), gbk::fromUtf8("三班"), {300, 812, 9}},
        {"1002", "Wang", "3", {250, 640, 0}},
        {"1003", "Zhao", "4", {12, 5, 7}},
    };
    std::vector<Client *> clients;
    for (const Contestant &c : contestants)
        clients.push_back(readyClient(c.number, c.name, c.className));
    for (Client *client : clients) {
        // The text has gone through the transfer channel and must arrive byte for byte.
        EXPECT_EQ(client->text(), text);
        EXPECT_EQ(client->contestSeconds(), 300);
    }
    // The row is tested for null first, because row() may be asked before the roster has such a
    // number.
    ASSERT_TRUE(waitFor([&] { return row("1003") && row("1003")->state == ClientState::Typing; }));

    for (size_t i = 0; i < clients.size(); ++i) {
        clients[i]->setScore(contestants[i].score);
        // The line must be on disk by the time the contestant hears of it.
        int linesWhenConfirmed = -1;
        // The count is taken inside the signal, at the moment the confirmation arrives. Counting
        // after the wait would not show whether the line was written before the answer or after
        // it. A value of -1 means the signal did not come.
        QObject::connect(clients[i], &Client::confirmed, [&] { linesWhenConfirmed = journalLines().size(); });
        clients[i]->submit();
        ASSERT_TRUE(waitFor([&] { return !clients[i]->confirmation().isEmpty(); }));
        // Contestants submit one after another, so the journal must hold 1, 2 and then 3 lines.
        EXPECT_EQ(linesWhenConfirmed, int(i) + 1);
    }

    const auto &results = engine_->results().all();
    ASSERT_EQ(results.size(), 3u);
    QList<QByteArray> expectedLines;
    for (size_t i = 0; i < results.size(); ++i) {
        const ResultRecord &r = results[i];
        const Contestant &c = contestants[i];
        // Sequence numbers start at 1 and follow the order of submission.
        EXPECT_EQ(r.sequence, i + 1);
        EXPECT_EQ(r.number, c.number);
        EXPECT_EQ(r.name, c.name);
        EXPECT_EQ(r.className, c.className);
        EXPECT_EQ(r.secondsUsed, c.score.seconds);
        EXPECT_EQ(r.right, c.score.right);
        EXPECT_EQ(r.wrong, c.score.wrong);
        EXPECT_EQ(r.textCharacters, text.size());
        EXPECT_EQ(r.contestSeconds, 300);
        EXPECT_EQ(r.typeableCharacters, typeableCharacters(text)); // the report's size is the text in force
        EXPECT_FALSE(r.unreadable);
        // The raw report is rebuilt from what the contestant entered, which shows that the engine
        // kept the bytes as they came and not a version of its own.
        EXPECT_EQ(r.raw, wire::Scramble(Client::plainReport({c.number, c.name, c.className}, c.score, text.size())));
        EXPECT_EQ(clients[i]->confirmation(), confirmationText(r));
        EXPECT_EQ(row(c.number)->state, ClientState::Submitted);
        EXPECT_EQ(row(c.number)->resultSequence, r.sequence);
        // formatLine ends its line with one more byte than journalLines gives back, so that byte
        // is taken off before comparing.
        expectedLines.append(ResultJournal::formatLine(r).chopped(1));
    }
    EXPECT_EQ(journalLines(), expectedLines);
    // 812 right less 9 wrong is 803, over 300 seconds or 5 minutes: 803 / 5 = 160.6.
    EXPECT_DOUBLE_EQ(results[0].score, 160.6); // by the clock
    // 640 typed: the whole sample but its spaces, before the time was up: over the 250 s used.
    ASSERT_LE(typeableCharacters(text), 640);
    // Guards the case below. 640 must lie between the sample's typeable characters and its full
    // length, so a changed sample fails here and not with a puzzling score.
    ASSERT_GT(text.size(), 640);
    // 640 × 60 / 250 = 153.6. Over the full 300 seconds it would have been 128.
    EXPECT_DOUBLE_EQ(results[1].score, 153.6);
    // 5 right less 7 wrong is below zero, and the score stops at 0.
    EXPECT_DOUBLE_EQ(results[2].score, 0.0);
}

TEST_F(EngineFixture, LockUnlockAndHintsAreAcknowledgedInTheRoster) {
    startServer();
    Client *a = readyClient("1", "A");
    Client *b = readyClient("2", "B");
    // Without a list of rows the command goes to both clients, and the return value is the number
    // it was sent to.
    EXPECT_EQ(engine_->sendCommand(TeacherCommand::Lock), 2);
    ASSERT_TRUE(waitFor([&] { return row("1")->state == ClientState::Locked && row("2")->state == ClientState::Locked; }));
    EXPECT_TRUE(a->isLocked() && b->isLocked());
    // The row keeps the name of the last command, and its acknowledged flag belongs to that
    // command.
    EXPECT_EQ(row("1")->command, commandName(TeacherCommand::Lock));
    EXPECT_TRUE(row("1")->commandAcknowledged);

    // Just row 2 is named, so the checks below also make sure that client 1 and its row stay
    // locked.
    EXPECT_EQ(engine_->sendCommand(TeacherCommand::Unlock, {row("2")->id}), 1);
    ASSERT_TRUE(waitFor([&] { return row("2")->state == ClientState::Typing; }));
    EXPECT_TRUE(a->isLocked());
    EXPECT_FALSE(b->isLocked());
    EXPECT_EQ(row("1")->state, ClientState::Locked);

    engine_->sendCommand(TeacherCommand::HintsOn, {row("1")->id});
    // Both conditions are waited for together, since the hints must be on and the order to switch
    // them on answered.
    ASSERT_TRUE(waitFor([&] { return row("1")->hints && row("1")->commandAcknowledged; }));
    EXPECT_TRUE(a->hintsOn());
    engine_->sendCommand(TeacherCommand::HintsOff, {row("1")->id});
    ASSERT_TRUE(waitFor([&] { return !row("1")->hints && row("1")->commandAcknowledged; }));
}

TEST_F(EngineFixture, ForcedSubmissionIsJournaledAndAcknowledged) {
    startServer();
    Client *a = readyClient("1", "A");
    // The score must be set before the order goes out, because the client reports it as soon as it
    // is forced.
    a->setScore({95, 300, 4});
    engine_->sendCommand(TeacherCommand::ForceSubmit, {row("1")->id});
    ASSERT_TRUE(waitFor([&] { return !a->confirmation().isEmpty(); }));
    // The client sends no separate answer to this order. The report itself settles it.
    EXPECT_TRUE(row("1")->commandAcknowledged);
    EXPECT_EQ(row("1")->state, ClientState::Submitted);
    ASSERT_EQ(engine_->results().all().size(), 1u);
    EXPECT_EQ(engine_->results().all()[0].right, 300);
}

TEST_F(EngineFixture, ALockedClientIsUnlockedBeforeItIsForced) {
    startServer();
    struct Case {
        const char *number;
        bool lockSent, lockAcknowledged, unlockedFirst;
    };
    // The second row matters most: the server has no answer to its lock yet, but the client may
    // already have taken it, so it has to be treated as locked.
    const Case cases[] = {
        {"1", true, true, true},    // locked
        {"2", true, false, true},   // the lock is on its way
        {"3", false, false, false}, // never locked: forced at once
    };
    for (const Case &c : cases) {
        // A raw connection answers nothing by itself, so the test decides which orders are
        // acknowledged and when.
        RawControl client(engine_->controlPort());
        ASSERT_TRUE(client.identify(c.number, "A")) << c.number;
        client.send(wire::StartNotice, "127.0.0.1");
        ASSERT_TRUE(waitFor([&] { return row(c.number)->state == ClientState::Typing; })) << c.number;
        const int id = row(c.number)->id;
        if (c.lockSent) {
            engine_->sendCommand(TeacherCommand::Lock, {id});
            // Reading the lock here keeps it from being taken for the first frame after
            // ForceSubmit below.
            ASSERT_EQ(client.next(), wire::BuildFrame(wire::LockClient, {})) << c.number;
        }
        if (c.lockAcknowledged) {
            client.send(wire::LockClient, c.number);
            ASSERT_TRUE(waitFor([&] { return row(c.number)->state == ClientState::Locked; })) << c.number;
        }

        engine_->sendCommand(TeacherCommand::ForceSubmit, {id});
        if (c.unlockedFirst) {
            EXPECT_EQ(client.next(), wire::BuildFrame(wire::UnlockClient, {})) << c.number;
            EXPECT_EQ(row(c.number)->command, unlockThenForceName());
        }
        // The unlock has not been answered at this point. The engine must send both orders in a
        // row, for a client that does not answer the unlock would otherwise not be forced.
        EXPECT_EQ(client.next(), wire::BuildFrame(wire::ForceSubmit, {})) << c.number;
        if (c.unlockedFirst) {
            client.send(wire::UnlockClient, c.number);
            ASSERT_TRUE(waitFor([&] { return row(c.number)->state == ClientState::Typing; })) << c.number;
            // The row now shows the combined order, and the answer to its first half must not mark
            // the whole as done.
            EXPECT_FALSE(row(c.number)->commandAcknowledged) << c.number; // the submission is still owed
        }
        client.send(wire::ResultReport, wire::Scramble(Client::plainReport({c.number, "A", "3"}, {60, 100, 1}, 10)));
        // Once the confirmation is read the engine has dealt with the report, so the row can be
        // checked below without waiting.
        EXPECT_EQ(wire::FrameCommand(client.next()), wire::ResultReport) << c.number;
        EXPECT_TRUE(row(c.number)->commandAcknowledged) << c.number;
        EXPECT_EQ(row(c.number)->state, ClientState::Submitted) << c.number;
    }
}

// A client that restarts has no way to answer, so its disconnection after the order counts as the
// acknowledgement.
TEST_F(EngineFixture, RestartOrderIsAcknowledgedByLeaving) {
    startServer();
    Client *a = readyClient("1", "A");
    engine_->sendCommand(TeacherCommand::Restart);
    ASSERT_TRUE(waitFor([&] { return row("1")->state == ClientState::Gone; }));
    EXPECT_TRUE(a->restartOrdered());
    EXPECT_TRUE(row("1")->commandAcknowledged);
}

TEST_F(EngineFixture, ClientThatLeavesMidContestComesBackToItsRowAndResendsAreKeptOnce) {
    startServer();
    Client *first = readyClient("1001", "Li");
    // A second contestant makes sure that the returning client is matched to its own row and not
    // just to the sole one. The roster must end with two rows, not three.
    readyClient("1002", "Wang");
    ASSERT_TRUE(waitFor([&] { return row("1001")->state == ClientState::Typing; }));
    const int rowId = row("1001")->id;
    first->disconnectFromServer();
    // The row has to be seen as gone before the client returns. Coming back while the old
    // connection is still open is tested separately below.
    ASSERT_TRUE(waitFor([&] { return row("1001")->state == ClientState::Gone; }));
    EXPECT_EQ(engine_->sendCommand(TeacherCommand::Lock, {rowId}), 0); // nobody to send to

    Client *back = readyClient("1001", "Li");
    ASSERT_TRUE(waitFor([&] { return row("1001")->online; }));
    // The id stays the same, so commands the teacher addresses to this row reach the new
    // connection.
    EXPECT_EQ(row("1001")->id, rowId);
    EXPECT_EQ(engine_->roster().rows().size(), 2u);
    EXPECT_FALSE(row("1001")->duplicateNumber);

    back->setScore({200, 500, 5});
    back->submit();
    ASSERT_TRUE(waitFor([&] { return !back->confirmation().isEmpty(); }));
    // The same report again, from a new connection (no confirmation seen, say): kept once.
    Client *resend = readyClient("1001", "Li");
    // The same identity, score and text give the same report bytes, by which the engine knows it
    // for a repeat.
    resend->setScore({200, 500, 5});
    resend->submit();
    ASSERT_TRUE(waitFor([&] { return !resend->confirmation().isEmpty(); }));
    // The repeat gets the first confirmation again, so the contestant cannot tell that it was
    // already kept.
    EXPECT_EQ(resend->confirmation(), back->confirmation());
    EXPECT_EQ(journalLines().size(), 1);
    EXPECT_EQ(engine_->results().all().size(), 1u);
}

TEST_F(EngineFixture, AClientThatComesBackLockedAndWithHintsIsLockedAndGivenHintsAgain) {
    startServer();
    Client *first = readyClient("1001", "Li");
    ASSERT_TRUE(waitFor([&] { return row("1001")->state == ClientState::Typing; }));
    const int id = row("1001")->id;
    // Hints are switched on before the lock, so that the row holds two settings to be restored.
    engine_->sendCommand(TeacherCommand::HintsOn, {id});
    ASSERT_TRUE(waitFor([&] { return row("1001")->hints; }));
    engine_->sendCommand(TeacherCommand::Lock, {id});
    ASSERT_TRUE(waitFor([&] { return row("1001")->state == ClientState::Locked; }));
    first->disconnectFromServer();
    ASSERT_TRUE(waitFor([&] { return !row("1001")->online; }));

    // Back, without downloading the text again (the client keeps it).
    RawControl back(engine_->controlPort());
    ASSERT_TRUE(back.identify("1001", "Li"));
    EXPECT_EQ(row("1001")->id, id);
    // The row is locked straight after the login, before the new connection has answered anything,
    // because the lock belongs to the row.
    EXPECT_EQ(row("1001")->state, ClientState::Locked);
    // next() gives frames in the order they came, so the lock is required ahead of the hints.
    EXPECT_EQ(back.next(), wire::BuildFrame(wire::LockClient, {}));
    EXPECT_EQ(back.next(), wire::BuildFrame(wire::HintOn, {}));
    back.send(wire::LockClient, "1001");
    back.send(wire::HintOn, "1001");
    engine_->sendCommand(TeacherCommand::Unlock, {id});
    EXPECT_EQ(back.next(), wire::BuildFrame(wire::UnlockClient, {}));
    back.send(wire::UnlockClient, "1001");
    // No StartNotice was sent on this connection. The row returns to Typing because its progress
    // outlived the disconnection and the lock.
    ASSERT_TRUE(waitFor([&] { return row("1001")->state == ClientState::Typing; }));
    EXPECT_TRUE(row("1001")->hints);
}

TEST_F(EngineFixture, AReportResentAfterComingBackIsConfirmedAgainAndKeptOnce) {
    startServer();
    Client *first = readyClient("1001", "Li");
    first->setScore({200, 500, 5});
    first->submit();
    ASSERT_TRUE(waitFor([&] { return !first->confirmation().isEmpty(); }));
    // The test does not disconnect this client. It leaves by itself after its confirmation, and
    // the row must be offline before the next login.
    ASSERT_TRUE(waitFor([&] { return !row("1001")->online; }));

    // The confirmation was lost on the way, say: the client comes back with the same report.
    RawControl back(engine_->controlPort());
    ASSERT_TRUE(back.identify("1001", "Li"));
    EXPECT_EQ(row("1001")->state, ClientState::Submitted); // not downloading: it has the text
    // Rebuilt from the first client's identity, score and text length, which makes it equal byte
    // for byte to the report already kept.
    back.send(wire::ResultReport, wire::Scramble(Client::plainReport(first->identity(), {200, 500, 5}, first->text().size())));
    // The answer must carry the first confirmation unchanged, and the journal must not grow.
    EXPECT_EQ(back.next(), wire::BuildFrame(wire::ResultReport, first->confirmation()));
    EXPECT_EQ(journalLines().size(), 1);
    EXPECT_EQ(engine_->results().all().size(), 1u);
    EXPECT_EQ(row("1001")->state, ClientState::Submitted);
    back.socket().disconnectFromHost();
    // Waited for so that the next client finds a free row and is not a second connection with the
    // same number.
    ASSERT_TRUE(waitFor([&] { return !row("1001")->online; }));

    // A client that does download again shows it.
    Client *again = connectClient("1001", "Li");
    ASSERT_TRUE(waitFor([&] { return again->isReady(); }));
    // Downloading the text and starting again moves the row on from Submitted, so the teacher sees
    // that the contestant is typing once more.
    EXPECT_TRUE(waitFor([&] { return row("1001")->state == ClientState::Typing; }));
}

TEST_F(EngineFixture, ControlConnectionsProbeAQuietPeer) {
    startServer();
    RawControl client(engine_->controlPort());
    ASSERT_TRUE(client.identify("1", "A"));
    // The engine owns its connections as child objects. With one client logged in there is exactly
    // one socket to look at.
    const auto sockets = engine_->findChildren<QTcpSocket *>();
    ASSERT_EQ(sockets.size(), 1);
    const int fd = static_cast<int>(sockets[0]->socketDescriptor());
    // Asks the system itself for the options. A failed call gives -1, which matches none of the
    // values below.
    const auto option = [fd](int level, int name) {
        int value = -1;
        socklen_t size = sizeof value;
        return ::getsockopt(fd, level, name, &value, &size) == 0 ? value : -1;
    };
    EXPECT_EQ(option(SOL_SOCKET, SO_KEEPALIVE), 1);
    EXPECT_EQ(option(IPPROTO_TCP, TCP_KEEPIDLE), 10);
    EXPECT_EQ(option(IPPROTO_TCP, TCP_KEEPINTVL), 5);
    EXPECT_EQ(option(IPPROTO_TCP, TCP_KEEPCNT), 3);
    // Probing starts after 10 idle seconds and gives up after 3 probes 5 seconds apart: 10 + 3 × 5
    // = 25 seconds. This option is in milliseconds and covers sent data that is not acknowledged,
    // so both ways take equally long. Change the four values together.
    EXPECT_EQ(option(IPPROTO_TCP, TCP_USER_TIMEOUT), 25000);
}

// A peer that vanishes without a word is found out by the probes. The test runs itself again in
// a network namespace of its own (root only), whose loopback it then takes down.
TEST_F(EngineFixture, AVanishedPeerGoesToGoneWhenItsNetworkDisappears) {
    const char *inside = "TAVRIN_TEST_IN_NETWORK_NAMESPACE";
    // Without the variable this is the outer run, which starts the child and judges its result.
    // The child has the variable set and goes on to the real test below. If it were not passed on,
    // each run would start another.
    if (!qEnvironmentVariableIsSet(inside)) {
        if (::geteuid() != 0)
            GTEST_SKIP() << "a network namespace needs root";
        QProcess child;
        QProcessEnvironment environment = QProcessEnvironment::systemEnvironment();
        environment.insert(inside, "1");
        child.setProcessEnvironment(environment);
        // Error output is merged in because unshare reports its own failures there, and they are
        // looked for below.
        child.setProcessChannelMode(QProcess::MergedChannels);
        // The filter limits the child to this one test, and its network changes stay inside the
        // new namespace.
        child.start("unshare", {"--net", "--", QCoreApplication::applicationFilePath(),
                                "--gtest_filter=EngineFixture.AVanishedPeerGoesToGoneWhenItsNetworkDisappears"});
        if (!child.waitForStarted(5000))
            GTEST_SKIP() << "no unshare";
        ASSERT_TRUE(child.waitForFinished(60000));
        const QByteArray output = child.readAll();
        // A message from unshare itself means that the namespace could not be made, for instance
        // in a container. That says nothing about the engine, so the test is skipped and not
        // failed.
        if (child.exitCode() != 0 && output.startsWith("unshare:"))
            GTEST_SKIP() << output.constData();
        EXPECT_EQ(child.exitCode(), 0) << output.constData();
        return;
    }
    const auto ip = [](const QStringList &arguments) { return QProcess::execute("ip", arguments) == 0; };
    // The loopback of a new network namespace starts out down, and nothing could connect until it
    // is brought up.
    ASSERT_TRUE(ip({"link", "set", "lo", "up"}));
    // By the same sum as above this gives 1 + 2 × 1 = 3 seconds, well within the 20 seconds waited
    // for below. It must be set before startServer.
    keepAlive_ = {1, 1, 2}; // the same rule, in seconds instead of tens of them
    startServer();
    readyClient("1", "A");
    ASSERT_TRUE(waitFor([&] { return row("1")->state == ClientState::Typing; }));
    // Server and client both sit on this loopback, so no closing packet can get through and the
    // silence alone must end the connection.
    ASSERT_TRUE(ip({"link", "set", "lo", "down"}));
    EXPECT_TRUE(waitFor([&] { return row("1")->state == ClientState::Gone; }, 20000));
}

TEST_F(EngineFixture, AClientBackBeforeItsOldConnectionEndedTakesItsRowAndTheLock) {
    startServer();
    Client *a = readyClient("7", "Q");
    const int rowId = row("7")->id;
    engine_->sendCommand(TeacherCommand::Lock, {rowId});
    // The lock must be in the row before the second login, as it is what has to be put back.
    ASSERT_TRUE(waitFor([&] { return row("7")->locked; }));
    a->setScore({60, 100, 1});
    a->submit(); // the report goes out, but the computer loses that connection on its side
    // The same computer with the same contestant: the old connection ends, the row is taken back.
    Client *b = readyClient("7", "Q");
    ASSERT_TRUE(waitFor([&] { return b->isLocked(); })) << "the lock is put back";
    EXPECT_EQ(engine_->roster().rows().size(), 1u);
    EXPECT_EQ(row("7")->id, rowId);
    EXPECT_FALSE(row("7")->duplicateNumber);
    b->setScore({60, 100, 1});
    // Whether or not the first report reached the engine before its connection was replaced, there
    // must be one line in the end.
    b->submit(); // the same report again
    ASSERT_TRUE(waitFor([&] { return !b->confirmation().isEmpty(); }));
    EXPECT_EQ(journalLines().size(), 1);
}

// The same number under different names is not a return. Neither client may push the other out, so
// both rows stay, both are marked, and both results are kept for the teacher to sort out.
TEST_F(EngineFixture, TwoClientsClaimingOneNumberAreBothKeptAndFlagged) {
    startServer();
    Client *a = readyClient("5", "Li");
    Client *b = readyClient("5", "Wang");
    const auto &rows = engine_->roster().rows();
    // Checked first because the next line reads both rows by index.
    ASSERT_EQ(rows.size(), 2u);
    EXPECT_TRUE(rows[0].duplicateNumber && rows[1].duplicateNumber);
    a->setScore({60, 100, 0});
    b->setScore({60, 90, 0});
    a->submit();
    b->submit();
    ASSERT_TRUE(waitFor([&] { return engine_->results().all().size() == 2; }));
}

TEST_F(EngineFixture, ReportThatDoesNotUnscrambleIsKeptRawFlaggedAndAnswered) {
    startServer();
    Client *a = readyClient("9", "Odd");
    wire::ScrambleParams other;
    // The client scrambles with another key than the engine expects, so the report arrives whole
    // but cannot be read.
    other.key = 4242;
    a->setScrambleParams(other);
    a->setScore({60, 100, 0});
    a->submit();
    // It never shows seven fields: it is taken once the client has gone quiet.
    ASSERT_TRUE(waitFor([&] { return !a->confirmation().isEmpty(); }, 8000));
    ASSERT_EQ(engine_->results().all().size(), 1u);
    const ResultRecord &r = engine_->results().all()[0];
    EXPECT_TRUE(r.unreadable);
    // Everything between "·9‖" and the closing mark, since where the report ends is unknown.
    const QByteArray scrambled = wire::Scramble(Client::plainReport(a->identity(), {60, 100, 0}, a->text().size()), other);
    // mid(5) drops the opening mark, the digit and the separator, and chopped(2) drops the closing
    // mark.
    EXPECT_EQ(r.raw, wire::BuildFrame(wire::ResultReport, scrambled).mid(5).chopped(2));
    // An unreadable report is confirmed too, so the contestant is not left waiting for an answer.
    EXPECT_EQ(a->confirmation(), confirmationText(r));
    ASSERT_EQ(journalLines().size(), 1);
    EXPECT_TRUE(journalLines()[0].contains("\tunreadable\t"));
    // The raw bytes go into the journal as hex, so they can still be recovered from the file and
    // cannot break its tabs and lines.
    EXPECT_TRUE(journalLines()[0].contains(r.raw.toHex()));
}

TEST_F(EngineFixture, ReportCutOffByADisconnectionIsStillKept) {
    startServer();
    Client *a = readyClient("11", "Cut");
    const QByteArray report =
        wire::BuildFrame(wire::ResultReport, wire::Scramble(Client::plainReport(a->identity(), {30, 40, 2}, 10)));
    // 12 bytes are the 5 that open the frame and 7 of the report, so the engine holds an
    // unfinished report when the connection ends.
    a->sendControl(report.left(12));
    // Runs the event loop for a moment, so that the bytes are on their way before the connection
    // is closed.
    QTest::qWait(50);
    a->disconnectFromServer();
    ASSERT_TRUE(waitFor([&] { return engine_->results().all().size() == 1; }));
    EXPECT_TRUE(engine_->results().all()[0].unreadable);
    // The closing of the connection must make the engine take those 7 bytes instead of dropping
    // them.
    EXPECT_EQ(engine_->results().all()[0].raw, report.mid(5, 7));
}

TEST_F(EngineFixture, GarbageAndHostileClientsAreDroppedWhileOthersGoOn) {
    startServer();
    // Stays logged in through the whole test and submits at the end, which shows that the others
    // did not disturb it.
    Client *good = readyClient("1", "Good");
    struct Hostile {
        const char *label;
        QByteArray bytes;
        bool dropped;
    };
    // Floods must cost the sender its connection. Frames with unknown commands and a little noise
    // must be put up with.
    const Hostile cases[] = {
        {"garbage flood", QByteArray(10000, 'x'), true},
        {"endless frame", wire::kFrameMark + "2" + wire::kFieldSeparator + QByteArray(10000, 'y'), true},
        {"unknown commands", wire::BuildFrame(77, "x") + wire::BuildFrame(0, "") + wire::BuildFrame(3, ""), false},
        {"a little noise", "\r\n\x00\x01", false},
    };
    for (const Hostile &h : cases) {
        Client *bad = connectClient("66", "Bad");
        ASSERT_TRUE(waitFor([&] { return bad->isReady(); })) << h.label;
        bad->sendControl(h.bytes);
        // Being dropped can be waited for, but staying connected cannot, so the tolerated cases
        // are watched for 300 ms.
        if (h.dropped)
            EXPECT_TRUE(waitFor([&] { return bad->controlClosed(); })) << h.label;
        else
            EXPECT_FALSE(waitFor([&] { return bad->controlClosed(); }, 300)) << h.label;
        // The number 66 is used again by the next case, so this client leaves first.
        bad->disconnectFromServer();
    }
    // Split at every byte, then answered as usual.
    QTcpSocket raw;
    raw.connectToHost("127.0.0.1", engine_->controlPort());
    ASSERT_TRUE(raw.waitForConnected(2000));
    // The pause and the flush push the bytes out one at a time, so the engine has to put the frame
    // together from many small reads.
    for (char byte : wire::BuildFrame(wire::VersionCheck, wire::kClientVersion)) {
        raw.write(&byte, 1);
        raw.flush();
        QTest::qWait(1);
    }
    ASSERT_TRUE(waitFor([&] { return raw.bytesAvailable() > 0; }));
    // "1" accepts the client's version. The next test gets "0" for a wrong one.
    EXPECT_EQ(raw.readAll(), wire::BuildFrame(wire::VersionCheck, "1"));

    // The transfer channel takes nothing but its markers.
    QTcpSocket transfer;
    transfer.connectToHost("127.0.0.1", engine_->transferPort());
    ASSERT_TRUE(transfer.waitForConnected(2000));
    transfer.write("GET / HTTP/1.0\r\n\r\n");
    // The engine must close the connection itself, as the test does nothing but wait for it.
    EXPECT_TRUE(waitFor([&] { return transfer.state() == QAbstractSocket::UnconnectedState; }));

    good->setScore({60, 100, 0});
    good->submit();
    ASSERT_TRUE(waitFor([&] { return !good->confirmation().isEmpty(); }));
}

TEST_F(EngineFixture, WrongVersionAndMissingNumberAreRefused) {
    startServer();
    QTcpSocket raw;
    raw.connectToHost("127.0.0.1", engine_->controlPort());
    ASSERT_TRUE(raw.waitForConnected(2000));
    // Sent on a raw socket, so that the test can name a version of its own choosing.
    raw.write(wire::BuildFrame(wire::VersionCheck, "6.2.9"));
    ASSERT_TRUE(waitFor([&] { return raw.bytesAvailable() > 0; }));
    EXPECT_EQ(raw.readAll(), wire::BuildFrame(wire::VersionCheck, "0"));

    Client *nameless = connectClient("", "NoNumber");
    ASSERT_TRUE(waitFor([&] { return !nameless->refusal().isEmpty(); }));
    // The refusal text tells the contestant what to do: fill in the number and log in again.
    EXPECT_EQ(nameless->refusal(), gbk::fromUtf8("没有考生编号，请填写编号后重新登录"));
}

TEST_F(EngineFixture, AfterARestartTheJournalIsReadBackAndResendsAreRecognised) {
    startServer();
    Client *a = readyClient("1001", "Li");
    a->setScore({300, 812, 9});
    a->submit();
    ASSERT_TRUE(waitFor([&] { return !a->confirmation().isEmpty(); }));
    // The clients of the first engine are dropped before it is replaced, so none of them is still
    // connected during the restart.
    clients_.clear();

    startServer(); // a new engine on the same journal
    ASSERT_EQ(engine_->results().all().size(), 1u);
    // The same 160.6 as before the restart, so the score survives the way through the journal.
    EXPECT_DOUBLE_EQ(engine_->results().all()[0].score, 160.6);
    Client *again = readyClient("1001", "Li");
    again->setScore({300, 812, 9});
    again->submit();
    ASSERT_TRUE(waitFor([&] { return !again->confirmation().isEmpty(); }));
    // The repeat is recognised although its first copy came to the engine before the restart. The
    // results read back must therefore include the raw bytes.
    EXPECT_EQ(journalLines().size(), 1);

    Client *other = readyClient("1002", "Wang");
    other->setScore({300, 700, 1});
    other->submit();
    ASSERT_TRUE(waitFor([&] { return !other->confirmation().isEmpty(); }));
    ASSERT_EQ(engine_->results().all().size(), 2u);
    // Numbering goes on from the journal. Starting again at 1 would give two results the same
    // number, and decisions are addressed by it.
    EXPECT_EQ(engine_->results().all()[1].sequence, 2u);
}

// Notes how many results it was told of on each call, so a test can check both the number of calls
// and what they carried.
class CountingSink : public ResultSink {
public:
    void resultsChanged(const std::vector<ResultRecord> &all) override { seen.push_back(all.size()); }
    std::vector<size_t> seen;
};

TEST_F(EngineFixture, SinksHearOfTheJournalAtStartAndOfEveryNewResult) {
    CountingSink sink;
    // The engine is built by hand here and not by startServer, because the sink has to be added
    // between making it and starting it.
    engine_.reset();
    ServerSetup setup;
    setup.address = QHostAddress::LocalHost;
    // Port 0 lets the system pick a free port, so tests do not collide.
    setup.controlPort = setup.transferPort = 0;
    setup.journalPath = journalPath();
    engine_ = std::make_unique<Engine>(setup, ContestSettings{sampleContestText(), "test", 60, {}});
    // Must come before start(), which reports what the journal holds. A sink added later would
    // miss that first call.
    engine_->addSink(&sink);
    QString error;
    ASSERT_TRUE(engine_->start(&error));
    Client *a = readyClient("1", "A");
    a->setScore({60, 10, 0});
    a->submit();
    ASSERT_TRUE(waitFor([&] { return sink.seen.size() == 2; }));
    // 0 is the empty journal at the start and 1 the list after the submission. Sinks get the whole
    // list and not just the new result.
    EXPECT_EQ(sink.seen, (std::vector<size_t>{0, 1}));
}

} // namespace
