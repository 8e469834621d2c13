// Every result checked against what the server saw: forged and honest reports from fake
// clients on loopback through the real engine, each flag raised exactly when it should be.
#include "engine_fixture.h"

#include "client_ini.h"
#include "csv_export.h"
#include "gbk.h"
#include "kept_contest.h"
#include "local_records.h"
#include "result_checks.h"
#include "result_journal.h"
#include "results_board.h"
#include "scramble.h"

#include <QHostAddress>

using namespace tavrin::server;
using Flags = std::vector<CheckFlag>;

namespace {

// Scores in these tests are set against this length: 38 right and 2 wrong make 40 and can be true,
// 38 and 3 make 41 and cannot.
const QByteArray kText = "The quick brown fox jumps over a lazy do"; // 40 characters

// A contestant's connection made message by message, from any loopback address, so that a
// report can say anything the wire allows.
class Contestant {
public:
    // The address must be bound before connecting, since it is what the server sees as the peer.
    // Linux takes the whole 127 range as loopback, so one machine can play several computers.
    Contestant(quint16 port, const QString &from) {
        socket_.bind(QHostAddress(from));
        socket_.connectToHost(QHostAddress::LocalHost, port);
        EXPECT_TRUE(socket_.waitForConnected(2000)) << from.toStdString();
    }
    void send(int command, const QByteArray &payload) {
        socket_.write(wire::BuildFrame(command, payload));
        socket_.flush();
    }
    // Reads until a frame of `command` comes; false when none does.
    bool await(int command) {
        // qWaitFor runs the event loop between tries, so the engine, which lives in this same
        // process, gets to answer.
        return QTest::qWaitFor([&] {
            reader_.feed(socket_.readAll());
            // Frames of other commands that come first are dropped. Frames behind the wanted one
            // stay in the reader for the next await.
            while (const auto frame = reader_.next())
                if (wire::FrameCommand(*frame) == command)
                    return true;
            return false;
        }, 5000);
    }
    // Both messages go out together and the answer to the version is skipped by await. The number
    // is kept because answer() sends it back to the teacher's commands.
    bool identify(const QByteArray &number, const QByteArray &name) {
        number_ = number;
        send(wire::VersionCheck, wire::kClientVersion);
        send(wire::Identify, number + wire::kFieldSeparator + name + wire::kFieldSeparator + "3");
        return await(wire::Identify);
    }
    // The login's last steps without the download (the checks do not look at it), and the start.
    bool takeText() {
        send(wire::ContestSettings, "127.0.0.1");
        send(wire::TextCheck, "127.0.0.1");
        return await(wire::TextCheck);
    }
    void start() { send(wire::StartNotice, "127.0.0.1"); }
    // Answers the lock or the unlock the teacher sent, as the client does.
    bool answer(int command) {
        // The command must have arrived before it is answered, or the answer would come ahead of
        // the order it acknowledges.
        if (!await(command))
            return false;
        send(command, number_);
        return true;
    }
    // Waiting for the confirmation means that the result is already kept when the test looks for
    // it.
    bool report(const QByteArray &scrambled) {
        send(wire::ResultReport, scrambled);
        return await(wire::ResultReport);
    }

private:
    QTcpSocket socket_;
    wire::FrameReader reader_;
    QByteArray number_;
};

// Uses the same class as identify() and the length of the contest text, so that number, name and
// score are what the tests vary.
QByteArray reportBytes(const QByteArray &number, const QByteArray &name, tavrin::sim::Score score) {
    return wire::Scramble(tavrin::sim::SimulatedClient::plainReport({number, name, "3"}, score, kText.size()));
}

class EngineChecks : public EngineFixture {
protected:
    // The flags of the journal's result that the report `raw` made.
    Flags flagsOf(const QByteArray &raw) const {
        // Results are told apart by their raw bytes, so reports within one test need to differ
        // somewhere. The cases below see to that with a new name each time.
        for (const ResultRecord &r : engine_->results().all())
            if (r.raw == raw) {
                Flags flags;
                // The flags keep the order in which failedChecks gives them, and expected lists
                // must be written in that order.
                for (const FailedCheck &f : failedChecks(r))
                    flags.push_back(f.flag);
                return flags;
            }
        ADD_FAILURE() << "no result kept for the report";
        return {};
    }
    // The pointer leads into the engine's own list. Use it at once: a new result or a restart may
    // move or free what it points to.
    const ResultRecord *keptOf(const QByteArray &number, const QByteArray &name) const {
        for (const ResultRecord &r : engine_->results().all())
            if (r.number == number && r.name == name)
                return &r;
        return nullptr;
    }
};

// One contestant from connection to report. identifyAs and reportNumber differ where the report
// claims to be someone else's.
struct Case {
    const char *what;
    const char *from;           // the connection's address
    QByteArray identifyAs;      // the number the connection identified with
    QByteArray reportNumber;    // the number in the report
    bool started;               // sent its StartNotice
    int lockedMs;               // locked this long after the start (the client's clock stops)
    int waitMs;                 // then typing this long before the report
    tavrin::sim::Score score;   // seconds, right, wrong
    Flags expected;
};

TEST_F(EngineChecks, EachFlagIsRaisedExactlyWhenTheReportCannotBeTrue) {
    startServer(kText, 300);
    using F = CheckFlag;
    const Case cases[] = {
        {"honest, by the clock's few seconds", "127.0.0.1", "1001", "1001", true, 0, 0, {0, 3, 1}, {}},
        {"honest, whole text typed early", "127.0.0.1", "1002", "1002", true, 0, 2500, {2, 38, 2}, {}},
        {"honest, forced before the start", "127.0.0.1", "1003", "1003", false, 0, 0, {0, 0, 0}, {}},
        {"honest, locked a second", "127.0.0.1", "1004", "1004", true, 1000, 0, {0, 2, 0}, {}},
        {"claims another's number", "127.0.0.1", "1005", "1099", true, 0, 0, {0, 2, 0}, {F::OtherNumber}},
        {"more characters than the text", "127.0.0.1", "1006", "1006", true, 0, 0, {5, 38, 3}, {F::TooManyCharacters}},
        {"more right than the text", "127.0.0.1", "1007", "1007", true, 0, 0, {5, 41, 0}, {F::TooManyCharacters}},
        {"seconds never measured", "127.0.0.1", "1008", "1008", true, 0, 0, {30, 5, 0}, {F::TooManySeconds}},
        {"seconds of a lock counted", "127.0.0.1", "1009", "1009", true, 6500, 0, {6, 5, 0}, {F::TooManySeconds}},
        {"typed without a start", "127.0.0.1", "1010", "1010", false, 0, 0, {0, 3, 0}, {F::NoStartNotice}},
        {"beyond human speed", "127.0.0.1", "1011", "1011", true, 0, 0, {0, 30, 0}, {F::BeyondHumanSpeed}},
        {"honest first result", "127.0.0.1", "1012", "1012", true, 0, 0, {0, 2, 0}, {}},
        {"honest retake, same address", "127.0.0.1", "1012", "1012", true, 0, 0, {1, 3, 0}, {}},
        {"same number from another address", "127.0.0.2", "1012", "1012", true, 0, 0, {0, 4, 0}, {F::OtherAddress}},
        {"2,000 right in 10 s for someone else", "127.0.0.3", "1013", "1001", true, 0, 0, {10, 2000, 0},
         {F::OtherNumber, F::TooManyCharacters, F::TooManySeconds, F::BeyondHumanSpeed, F::OtherAddress}},
    };
    int n = 0;
    for (const Case &c : cases) {
        SCOPED_TRACE(c.what);
        // The connection lives for one pass of the loop, so it is closed before the next row
        // connects.
        Contestant contestant(engine_->controlPort(), QString::fromLatin1(c.from));
        const QByteArray name = "Name" + QByteArray::number(++n); // never merged into an earlier row
        ASSERT_TRUE(contestant.identify(c.identifyAs, name));
        ASSERT_TRUE(contestant.takeText());
        if (c.started)
            contestant.start();
        if (c.lockedMs > 0) {
            // The lock must fall after the start was seen, so that it interrupts typing time.
            ASSERT_TRUE(waitFor([&] { return row(c.identifyAs) && row(c.identifyAs)->progress == ClientState::Typing; }));
            const int id = row(c.identifyAs)->id;
            engine_->sendCommand(TeacherCommand::Lock, {id});
            ASSERT_TRUE(contestant.answer(wire::LockClient));
            // The client's clock stands still during this wait. After 6.5 seconds of lock a report
            // of 6 seconds has counted the lock, and is flagged although that much time did pass
            // since the start.
            QTest::qWait(c.lockedMs);
            engine_->sendCommand(TeacherCommand::Unlock, {id});
            ASSERT_TRUE(contestant.answer(wire::UnlockClient));
        }
        QTest::qWait(c.waitMs);
        const QByteArray raw = reportBytes(c.reportNumber, name, c.score);
        ASSERT_TRUE(contestant.report(raw));
        EXPECT_EQ(flagsOf(raw), c.expected);
    }
}

TEST_F(EngineChecks, AClientThatLostItsConnectionComesBackAndReportsUnflagged) {
    startServer(kText, 300);
    // Its report never went out: it comes back to its row, whose clock ran on, and sends it.
    Client *away = readyClient("2001", "Li");
    // The start has to reach the server before the connection ends, or the later report would look
    // like one typed without a start.
    ASSERT_TRUE(waitFor([&] { return row("2001")->progress == ClientState::Typing; }));
    away->disconnectFromServer();
    ASSERT_TRUE(waitFor([&] { return !row("2001")->online; }));
    // The row's clock runs on during these 2.5 seconds, which covers the 2 seconds reported below.
    QTest::qWait(2500);
    Contestant back(engine_->controlPort(), "127.0.0.1");
    // No start notice is sent on this connection: the one from before must still count for the
    // row.
    ASSERT_TRUE(back.identify("2001", "Li"));
    const QByteArray late = reportBytes("2001", "Li", {2, 30, 1});
    ASSERT_TRUE(back.report(late));
    EXPECT_EQ(flagsOf(late), Flags{});

    // Its report was kept but the confirmation was lost: the same bytes again, kept once.
    Client *sent = readyClient("2002", "Wang");
    sent->setScore({0, 4, 0});
    sent->submit();
    ASSERT_TRUE(waitFor([&] { return !sent->confirmation().isEmpty(); }));
    Contestant again(engine_->controlPort(), "127.0.0.1");
    ASSERT_TRUE(again.identify("2002", "Wang"));
    // Built from the same identity, score and text length as the client's own report, so the bytes
    // are equal and the engine can recognise them.
    const QByteArray same = wire::Scramble(tavrin::sim::SimulatedClient::plainReport({"2002", "Wang", "3"}, {0, 4, 0}, kText.size()));
    ASSERT_TRUE(again.report(same));
    EXPECT_EQ(flagsOf(same), Flags{});
    // One line for 2001 and one for 2002. The report sent again added none.
    EXPECT_EQ(journalLines().size(), 2);
}

TEST_F(EngineChecks, ARowThatStartedBeforeARestartIsNotTakenForOneThatNeverStarted) {
    // Must be set before startServer, since the engine made there has to keep the contest for the
    // reopening below.
    keptContestPath_ = keptContestPath(journalPath());
    startServer(kText, 300);
    readyClient("3001", "Li");
    ASSERT_TRUE(waitFor([&] { return row("3001")->progress == ClientState::Typing; }));
    // An ASSERT inside the helper leaves just the helper. This wrapper ends the test as well,
    // instead of going on with an engine that did not open.
    ASSERT_NO_FATAL_FAILURE(reopenKeptContest());
    QString error;
    ASSERT_TRUE(engine_->start(&error)) << error.toStdString();

    Contestant back(engine_->controlPort(), "127.0.0.1");
    ASSERT_TRUE(back.identify("3001", "Li"));
    // 40 seconds is far more than the test has run, and would be flagged if the engine had counted
    // from its own restart.
    const QByteArray raw = reportBytes("3001", "Li", {40, 30, 2});
    ASSERT_TRUE(back.report(raw));
    EXPECT_EQ(flagsOf(raw), Flags{}) << "its start is not known, so its time is not checked";
}

TEST_F(EngineChecks, ImportedRecordsAreCheckedForWhatTheyHold) {
    startServer(kText, 300);
    wire::IniFile ini;
    // The fields after the name are right, wrong and seconds: 36 + 4 = 40 characters in 60
    // seconds. The forged one claims 2,000 in 10 seconds, or 12,000 a minute.
    wire::StoreLocalRecord(ini, {"4001", "Li", "36", "4", "60"}, {});    // honest: the whole text in a minute
    wire::StoreLocalRecord(ini, {"4002", "Zhao", "2000", "0", "10"}, {}); // forged
    const QString path = dir_.filePath("client.ini");
    ASSERT_TRUE(ini.save(path));
    engine_->importLocalRecords({path});
    ASSERT_TRUE(keptOf("4001", "Li") && keptOf("4002", "Zhao"));
    EXPECT_EQ(flagsOf(keptOf("4001", "Li")->raw), Flags{}) << "no start notice and no address to hold against it";
    // The forged time itself is not flagged, because the server saw nothing of this contest to
    // measure it by.
    EXPECT_EQ(flagsOf(keptOf("4002", "Zhao")->raw), (Flags{CheckFlag::TooManyCharacters, CheckFlag::BeyondHumanSpeed}));
}

TEST_F(EngineChecks, TheTeacherAcceptsOrVoidsAndTheDecisionsOutliveARestart) {
    startServer(kText, 300);
    Contestant forger(engine_->controlPort(), "127.0.0.1");
    ASSERT_TRUE(forger.identify("5001", "Li"));
    ASSERT_TRUE(forger.takeText());
    forger.start();
    const QByteArray forged = reportBytes("5001", "Li", {0, 30, 0}); // beyond human speed
    ASSERT_TRUE(forger.report(forged));
    // Decisions are addressed by sequence number, which is copied here so that nothing depends on
    // the pointer later.
    const quint64 sequence = keptOf("5001", "Li")->sequence;
    // These lambdas ask the engine anew on each call, so they show the state after the latest
    // decision, and after the restart that of the new engine.
    const auto counted = [&] { return countingResults(engine_->results().all(), engine_->settings().counting).size(); };
    const auto board = [&] { return resultsBoardPage(engine_->results().all(), CountingResult::First, QDateTime::currentDateTime()); };
    EXPECT_EQ(counted(), 1u) << "a flagged result counts, marked, until the teacher voids it";
    EXPECT_NE(board().indexOf(gbk::fromUtf8("（存疑，待教师裁定）")), -1);

    QString error;
    ASSERT_TRUE(engine_->decideResult(sequence, Decision::Accepted, QStringLiteral("王老师"), &error)) << error.toStdString();
    EXPECT_EQ(counted(), 1u);
    // Voiding after accepting shows that a decision can be replaced and is not final.
    ASSERT_TRUE(engine_->decideResult(sequence, Decision::Voided, QStringLiteral("王老师"), &error)) << error.toStdString();
    EXPECT_EQ(counted(), 0u) << "the last decision holds";
    // The search text stops after the teacher's name, so what follows it inside the bracket is
    // left open.
    EXPECT_NE(board().indexOf(gbk::fromUtf8("已作废（王老师")), -1) << "left out of the ranking, not dropped";
    // No result has the number 999, and deciding on it must fail and not be written down.
    EXPECT_FALSE(engine_->decideResult(999, Decision::Voided, QStringLiteral("王老师"), &error));

    startServer(kText, 300); // a restart reads the decisions back from the journal
    // Looked up again, since the earlier engine and its list are gone.
    const ResultRecord *kept = keptOf("5001", "Li");
    ASSERT_TRUE(kept);
    EXPECT_EQ(kept->decision.kind, Decision::Voided);
    EXPECT_EQ(kept->decision.by, QStringLiteral("王老师"));
    EXPECT_EQ(counted(), 0u);
    const QByteArray csv = resultsCsv(engine_->results().all());
    // 30 characters with 0 seconds used are counted as if typed in one second: 30 × 60 = 1800 a
    // minute.
    EXPECT_NE(csv.indexOf(gbk::fromUtf8("每分钟 1800 字")), -1) << csv.constData();
    EXPECT_NE(csv.indexOf(gbk::fromUtf8("已作废（王老师")), -1) << csv.constData();
    EXPECT_EQ(journalLines().size(), 1) << "decisions are comment lines to every reader";
}

} // namespace
