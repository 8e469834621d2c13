// A contest on the real tavrin-server: the results of simulated clients reach pelund.dcd
// beside the program, mdb-export prints them, the score module shows them in both orders,
// and --rebuild-db makes the same file again from the journal.
#include "client_ini.h"
#include "csv_export.h"
#include "local_records.h"
#include "gbk.h"
#include "mdb_tools.h"
#include "result_journal.h"
#include "scramble.h"
#include "score_database_sink.h"
#include "simulator/simulated_client.h"

#include <QCoreApplication>
#include <QFile>
#include <QProcess>
#include <QRegularExpression>
#include <QTemporaryDir>
#include <csignal>
#include <QTest>
#include <gtest/gtest.h>

using namespace tavrin;
using jettest::exportTable;
using jettest::parseCsv;
using jettest::runTool;

namespace {

// Returns the path of the copy, or an empty string when copying fails, which SetUp turns into a
// failed assertion.
QString copyProgram(const QTemporaryDir &dir, const QString &program) {
    const QString target = dir.filePath(QFileInfo(program).fileName());
    if (!QFile::copy(program, target))
        return {};
    // The copy must be executable by its owner, or QProcess could not start it.
    QFile::setPermissions(target, QFile::ReadOwner | QFile::ExeOwner);
    return target;
}

// What the database must hold for the journal's records, as mdb-export prints it.
std::vector<QStringList> expectedRows(const std::vector<server::ResultRecord> &records) {
    // Goes through scoreRowFor, the conversion the sink uses, so these rows check what was stored
    // and in which order, not the conversion itself. Tests that care about a converted value
    // compare it with a literal as well.
    std::vector<QStringList> rows;
    for (const auto &record : records) {
        const auto r = jet::scoreRowFor(record);
        if (!r)
            continue;
        // The numeric fields are dereferenced unchecked, so each record passed in needs a finite
        // score and all its counts.
        rows.push_back({r->number, r->name, QString::number(*r->right), QString::number(*r->wrong),
                        r->accuracy, QString::number(*r->secondsUsed),
                        QString::number(*r->contestSeconds), QString::number(*r->totalCharacters),
                        QString::number(*r->score, 'g', 16), r->unit});
    }
    return rows;
}

// The first line of the export holds the column names and is dropped, so index 0 is the first
// result. An empty export stays empty.
std::vector<QStringList> databaseRows(const QString &path) {
    auto rows = exportTable(path, "成绩");
    if (!rows.empty())
        rows.erase(rows.begin());
    return rows;
}

// Runs the host with the given order and takes the first column of the CSV it prints, skipping the
// heading line.
QStringList numbersShownByTheScoreModule(const QString &host, const char *order) {
    QStringList numbers;
    const auto table = parseCsv(runTool(host, {"--rows", order}).out);
    for (size_t i = 1; i < table.size(); ++i)
        numbers << table[i][0];
    return numbers;
}

// The server program and the score module's host, copied into a folder of their own so
// that pelund.dcd and the journal land there.
class ContestDatabase : public ::testing::Test {
protected:
    void SetUp() override {
        // Child processes inherit this environment; a password left in it would change the one the
        // database is written under.
        qunsetenv("TAVRIN_PELUND_PASSWORD");
        serverProgram_ = copyProgram(dir_, TAVRIN_SERVER_BINARY);
        host_ = copyProgram(dir_, PELUND_HOST);
        ASSERT_FALSE(serverProgram_.isEmpty());
        ASSERT_FALSE(host_.isEmpty());
        journal_ = dir_.filePath("results.journal");
        database_ = dir_.filePath("pelund.dcd");
    }

    // The score is given as seconds, right and wrong: {300, 812, 9} is 812 right and 9 wrong in
    // 300 seconds.
    struct Contestant {
        sim::Identity identity;
        sim::Score score;
    };

    // Runs a contest with three clients on the headless server; returns the kept results.
    std::vector<server::ResultRecord> runContest() {
        return runContest({
            {{"12", gbk::fromUtf8("欧阳娜娜"), gbk::fromUtf8("三年级二班")}, {300, 812, 9}},
            {{"3", gbk::fromUtf8("李雷"), gbk::fromUtf8("湖州市第一中学")}, {420, 1200, 0}},
            {{"007", gbk::fromUtf8("韩梅梅"), "Class 3"}, {600, 640, 31}},
        });
    }

    // Clients submit one at a time, each waiting for its confirmation before the next begins. The
    // journal order is therefore the order of the list, and tests may take rows[0] as the first
    // contestant.
    std::vector<server::ResultRecord> runContest(const std::vector<Contestant> &contestants) {
        QProcess server;
        const auto clients = startContest(server, contestants);
        for (auto &client : clients) {
            client->submit();
            EXPECT_TRUE(QTest::qWaitFor([&] { return !client->confirmation().isEmpty(); }, 5000));
        }
        // The server has to be gone before the journal is read, so that nothing is still being
        // written to it.
        server.terminate();
        EXPECT_TRUE(server.waitForFinished(5000));
        return keptResults();
    }

    // Starts the headless server and brings every contestant to the start of the contest.
    std::vector<std::unique_ptr<sim::SimulatedClient>> startContest(QProcess &server,
                                                                    const std::vector<Contestant> &contestants) {
        // Port 0 lets the system choose free ports, so runs do not collide; the real numbers are
        // read from the server's output below.
        server.start(serverProgram_, {"--headless", "--control-port", "0", "--transfer-port", "0",
                                      "--listen", "127.0.0.1", "--journal", journal_});
        EXPECT_TRUE(server.waitForStarted(5000));
        QByteArray output;
        const QRegularExpression listening("listening control=(\\d+) transfer=(\\d+)");
        QRegularExpressionMatch match;
        EXPECT_TRUE(QTest::qWaitFor([&] {
            // The line may arrive in pieces, so the output is collected and the whole of it is
            // matched again each time.
            output += server.readAllStandardOutput();
            match = listening.match(QString::fromLocal8Bit(output));
            return match.hasMatch();
        }, 10000)) << output.constData() << server.readAllStandardError().constData();

        std::vector<std::unique_ptr<sim::SimulatedClient>> clients;
        for (const auto &c : contestants) {
            // The clients live in this process and work through its event loop, so they make
            // progress only while a wait such as qWaitFor runs.
            clients.push_back(std::make_unique<sim::SimulatedClient>(
                "127.0.0.1", match.captured(1).toUShort(), match.captured(2).toUShort(),
                c.identity));
            clients.back()->setScore(c.score);
            clients.back()->start();
        }
        // Waits only after all have been started, so the clients connect side by side. A client
        // that is not ready in time fails the test but is still returned.
        for (auto &client : clients)
            EXPECT_TRUE(QTest::qWaitFor([&] { return client->isReady(); }, 5000));
        return clients;
    }

    // A journal that does not load is reported as a failure and gives an empty list, so callers
    // check the size before they index into it.
    std::vector<server::ResultRecord> keptResults() const {
        QString error;
        const auto kept = server::ResultJournal(journal_).load(&error);
        EXPECT_TRUE(kept.has_value()) << error.toStdString();
        return kept ? kept->records : std::vector<server::ResultRecord>{};
    }

    // Owns the folder with the program copies, the journal and the database; they are deleted with
    // it after each test.
    QTemporaryDir dir_;
    QString serverProgram_;
    QString host_;
    QString journal_;
    QString database_;
};

TEST_F(ContestDatabase, ResultsOfAContestReachTheScoreModule) {
    const auto records = runContest();
    ASSERT_EQ(records.size(), 3u);
    const auto rows = databaseRows(database_);
    EXPECT_EQ(rows, expectedRows(records));
    ASSERT_EQ(rows.size(), 3u);
    EXPECT_EQ(gbk::fromDisplay(rows[0][1]), gbk::fromUtf8("欧阳娜娜"));
    EXPECT_EQ(gbk::fromDisplay(rows[0][9]), gbk::fromUtf8("三年级二班"));

    // Numbers sort by value, not as text: 007 comes between 3 and 12, while a text order would put
    // it first.
    EXPECT_EQ(numbersShownByTheScoreModule(host_, "number"), QStringList({"3", "007", "12"}));
    auto ranked = records;
    // A stable sort leaves equal scores in journal order.
    std::stable_sort(ranked.begin(), ranked.end(),
                     [](const auto &a, const auto &b) { return a.score > b.score; });
    QStringList byScore;
    for (const auto &r : ranked)
        byScore << QString::fromLatin1(r.number);
    EXPECT_EQ(numbersShownByTheScoreModule(host_, "score"), byScore);
}

TEST_F(ContestDatabase, ATextWithANulByteIsTheSameValueInTheJournalTheCsvAndTheDatabase) {
    // The length is given because a plain literal would end at its first NUL and make an empty
    // array.
    const QByteArray nul("\0", 1);
    const sim::Identity identity{"10" + nul + "7", "Ann" + nul + "Lee", gbk::fromUtf8("三") + nul + gbk::fromUtf8("班")};
    const auto records = runContest({{identity, {300, 158, 58}}});
    ASSERT_EQ(records.size(), 1u);
    const server::ResultRecord &kept = records[0];
    EXPECT_EQ(kept.number, "107");
    EXPECT_EQ(kept.name, "AnnLee");
    EXPECT_EQ(kept.className, gbk::fromUtf8("三班"));
    // The report itself is kept as it came, NUL bytes and all.
    EXPECT_TRUE(wire::Unscramble(kept.raw).startsWith("10" + nul + "7"));

    QFile journal(journal_);
    ASSERT_TRUE(journal.open(QIODevice::ReadOnly));
    const QByteArray journalText = journal.readAll();
    EXPECT_TRUE(journalText.contains("\t107\tAnnLee\t" + gbk::fromUtf8("三班") + "\t")) << journalText.constData();

    const QList<QByteArray> csv = server::resultsCsv(records).split('\n');
    ASSERT_GE(csv.size(), 2);
    EXPECT_TRUE(csv[1].startsWith("1,107,AnnLee," + gbk::fromUtf8("三班") + ",300,158,58,")) << csv[1].constData();
    EXPECT_TRUE(csv[1].contains(",73.15,")) << csv[1].constData();

    const auto rows = databaseRows(database_);
    ASSERT_EQ(rows.size(), 1u);
    EXPECT_EQ(rows[0][0], "107");
    EXPECT_EQ(rows[0][1], "AnnLee");
    // 158 right of 216 is 73.148 percent: 73.15 in the CSV and 73.1 here. Rounding the CSV's
    // figure once more could give 73.2, so this also checks that the percentage comes from the
    // counts.
    EXPECT_EQ(rows[0][4], "73.1%");
    EXPECT_EQ(rows[0][9], QString::fromUtf8("三班"));
}

TEST_F(ContestDatabase, AConfirmedResultIsInTheDatabaseWhenTheServerIsKilledAtOnce) {
    // Earlier contests' results make every rewrite of the database take a while (tens of ms).
    std::vector<server::ResultRecord> earlier(5000);
    // Gives sequences 1 to 5000 and the numbers 0 to 4999, each number once, so every one of these
    // results counts and has a row.
    for (size_t i = 0; i < earlier.size(); ++i) {
        earlier[i].sequence = i + 1;
        earlier[i].number = QByteArray::number(int(i));
        earlier[i].name = "Earlier";
        earlier[i].received = QDateTime::currentDateTimeUtc();
        earlier[i].raw = "earlier" + earlier[i].number;
    }
    QString error;
    // Written before the server starts, so it finds these results in its journal.
    ASSERT_TRUE(server::ResultJournal(journal_).append(earlier, &error)) << error.toStdString();

    QProcess server;
    // Numbers the earlier results do not hold: a number's second result would be a retake.
    const auto clients = startContest(server, {{{"5021", "First", "1"}, {300, 500, 5}}, {{"5022", "Second", "1"}, {300, 600, 6}}});
    ASSERT_EQ(clients.size(), 2u);
    clients[0]->submit();
    // With the first result confirmed, the second is the only one outstanding when the kill comes.
    ASSERT_TRUE(QTest::qWaitFor([&] { return !clients[0]->confirmation().isEmpty(); }, 5000));
    // The second confirmation is the last thing the server does.
    QObject::connect(clients[1].get(), &sim::SimulatedClient::confirmed,
                     [&] { ::kill(static_cast<pid_t>(server.processId()), SIGKILL); });
    // The handler above must be connected before this call, or the confirmation could pass without
    // a kill.
    clients[1]->submit();
    ASSERT_TRUE(QTest::qWaitFor([&] { return server.state() == QProcess::NotRunning; }, 5000));
    // A crash exit shows that the signal ended the server, not an orderly shutdown that could have
    // written the file late.
    ASSERT_EQ(server.exitStatus(), QProcess::CrashExit);
    ASSERT_FALSE(clients[1]->confirmation().isEmpty());

    const auto records = keptResults();
    ASSERT_EQ(records.size(), earlier.size() + 2);
    // Compares all 5002 rows, so a lost last result or a half-written file would show.
    EXPECT_EQ(databaseRows(database_), expectedRows(records));
}

TEST_F(ContestDatabase, AnImportedLocalRecordReachesTheDatabase) {
    const auto contest = runContest();
    ASSERT_EQ(contest.size(), 3u);
    // The record for 12 repeats the contest's own result (812 right, 9 wrong, 300 seconds) and
    // must not be kept twice, so three results become four, not five.
    wire::IniFile ini;
    wire::StoreLocalRecord(ini, {"12", gbk::fromUtf8("欧阳娜娜"), "812", "9", "300"}, {}); // kept already
    wire::StoreLocalRecord(ini, {"31", gbk::fromUtf8("王芳"), "700", "14", "290"}, {});
    const QString client = dir_.filePath("client.ini");
    ASSERT_TRUE(ini.save(client));
    QProcess import;
    import.start(serverProgram_, {"--import-record", client, "--journal", journal_});
    ASSERT_TRUE(import.waitForFinished(20000));
    EXPECT_EQ(import.exitCode(), 0) << import.readAllStandardError().constData();

    const auto records = keptResults();
    ASSERT_EQ(records.size(), 4u);
    // Imported results go after the contest's own, hence index 3.
    EXPECT_TRUE(records[3].isImported());
    const auto rows = databaseRows(database_);
    EXPECT_EQ(rows, expectedRows(records));
    ASSERT_EQ(rows.size(), 4u);
    EXPECT_EQ(rows[3][1], QString::fromUtf8("王芳"));
    EXPECT_EQ(rows[3][9], QString()); // a local record holds no class
}

TEST_F(ContestDatabase, RebuildsTheDatabaseFromTheJournal) {
    const auto records = runContest();
    ASSERT_EQ(records.size(), 3u);
    // Returns the exit code with the standard error text; the program inherits the environment as
    // it is at each call.
    const auto rebuild = [&] {
        QProcess program;
        program.start(serverProgram_, {"--rebuild-db", "--journal", journal_});
        EXPECT_TRUE(program.waitForFinished(20000));
        return std::make_pair(program.exitCode(), program.readAllStandardError());
    };
    // With the old file gone, the rows read below can only come from the rebuild.
    ASSERT_TRUE(QFile::remove(database_));
    const auto [exitCode, errors] = rebuild();
    EXPECT_EQ(exitCode, 0) << errors.constData();
    EXPECT_EQ(databaseRows(database_), expectedRows(records));

    // A database that cannot be written is the command's failure, and the last good file stays.
    qputenv("TAVRIN_PELUND_PASSWORD", QByteArray(21, 'x'));
    // The password set above has 21 characters, one more than the database can hold, so the write
    // is refused.
    const auto [failedCode, message] = rebuild();
    // Removed at once, before any assertion, so that it cannot reach programs started later.
    qunsetenv("TAVRIN_PELUND_PASSWORD");
    EXPECT_EQ(failedCode, 1);
    EXPECT_TRUE(message.contains("password")) << message.constData();
    EXPECT_EQ(databaseRows(database_), expectedRows(records));
}

} // namespace

int main(int argc, char **argv) {
    // QProcess, the simulated clients and qWaitFor need an application object, so it exists before
    // any test runs.
    QCoreApplication app(argc, argv);
    ::testing::InitGoogleTest(&argc, argv);
    return RUN_ALL_TESTS();
}
