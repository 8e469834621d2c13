// A lesson on the real tavrin-server, restarted as a teacher would: the contest comes back with
// its text, length, edition, roster and results; a new contest archives the old one, and the
// results of the two never meet in one pelund.dcd.
#include "gbk.h"
#include "kept_contest.h"
#include "mdb_tools.h"
#include "result_journal.h"
#include "simulator/simulated_client.h"

#include <QDir>
#include <QFile>
#include <QProcess>
#include <QRegularExpression>
#include <QTemporaryDir>
#include <QTest>
#include <gtest/gtest.h>

#include <memory>

using namespace tavrin;

namespace {

class Lesson : public ::testing::Test {
protected:
    void SetUp() override {
        qunsetenv("TAVRIN_PELUND_PASSWORD");
        program_ = dir_.filePath("tavrin-server");
        ASSERT_TRUE(QFile::copy(TAVRIN_SERVER_BINARY, program_));
        journal_ = dir_.filePath("results.journal");
    }
    void TearDown() override { stop(); }

    // Starts the headless server with `options`; false when it does not come up.
    bool start(const QStringList &options) {
        stop();
        server_ = std::make_unique<QProcess>();
        server_->start(program_, QStringList{"--headless", "--control-port", "0", "--transfer-port", "0", "--listen",
                                             "127.0.0.1", "--journal", journal_} +
                                     options);
        const QRegularExpression listening("listening control=(\\d+) transfer=(\\d+)");
        output_.clear();
        QRegularExpressionMatch match;
        const bool up = QTest::qWaitFor([&] {
            output_ += QString::fromLocal8Bit(server_->readAllStandardOutput());
            match = listening.match(output_);
            return match.hasMatch() || server_->state() == QProcess::NotRunning;
        }, 10000);
        if (!up || !match.hasMatch()) {
            ADD_FAILURE() << output_.toStdString() << server_->readAllStandardError().constData();
            return false;
        }
        controlPort_ = match.captured(1).toUShort();
        transferPort_ = match.captured(2).toUShort();
        return true;
    }

    void stop() {
        if (!server_)
            return;
        server_->terminate(); // SIGTERM: what is waiting is written first
        EXPECT_TRUE(server_->waitForFinished(5000));
        output_ += QString::fromLocal8Bit(server_->readAllStandardOutput());
        server_.reset();
    }

    std::unique_ptr<sim::SimulatedClient> ready(const QByteArray &number, const QByteArray &name) {
        auto client = std::make_unique<sim::SimulatedClient>("127.0.0.1", controlPort_, transferPort_,
                                                             sim::Identity{number, name, "3"});
        client->start();
        EXPECT_TRUE(QTest::qWaitFor([&] { return client->isReady(); }, 5000)) << number.constData();
        return client;
    }

    void submit(const QByteArray &number, const QByteArray &name, int right) {
        auto client = ready(number, name);
        client->setScore({100, right, 0});
        client->submit();
        EXPECT_TRUE(QTest::qWaitFor([&] { return !client->confirmation().isEmpty(); }, 5000)) << number.constData();
        // The client leaves once confirmed; the server sees it go before the number comes back.
        const int left = output_.count(QStringLiteral("断开连接"));
        EXPECT_TRUE(logSays(QStringLiteral("断开连接"), left + 1)) << output_.toStdString();
    }

    // Whether the server's log says `words` (`times` times) within a few seconds.
    bool logSays(const QString &words, int times = 1) {
        return QTest::qWaitFor([&] {
            output_ += QString::fromLocal8Bit(server_->readAllStandardOutput());
            return output_.count(words) >= times;
        }, 5000);
    }

    // pelund.dcd in `folder` as number:right per row, in table order.
    static QStringList scoreRows(const QString &folder) {
        QStringList rows;
        const auto table = jettest::exportTable(QDir(folder).filePath("pelund.dcd"), "成绩");
        for (size_t i = 1; i < table.size(); ++i)
            rows << table[i][0] + ":" + table[i][2];
        return rows;
    }

    QTemporaryDir dir_;
    QString program_;
    QString journal_;
    std::unique_ptr<QProcess> server_;
    QString output_;
    quint16 controlPort_ = 0;
    quint16 transferPort_ = 0;
};

TEST_F(Lesson, FromStartThroughRestartsToTheArchive) {
    const QString lesson = dir_.filePath("lesson3.txt");
    {
        QFile text(lesson);
        ASSERT_TRUE(text.open(QIODevice::WriteOnly));
        text.write("春眠不觉晓，处处闻啼鸟。\n夜来风雨声，花落知多少。"); // UTF-8 on disk
    }
    const QByteArray lessonText = gbk::fromUtf8("春眠不觉晓，处处闻啼鸟。 夜来风雨声，花落知多少。");

    // The first lesson: 7 takes it twice, 8 once, 9 is still typing when the console restarts.
    ASSERT_TRUE(start({"--text", lesson, "--seconds", "180", "--edition", "chinese", "--counting", "best"}));
    submit("7", "Ann", 300);
    submit("7", "Ann", 500);
    submit("8", "Bob", 400);
    auto typing = ready("9", "Cai");
    EXPECT_EQ(typing->text(), lessonText);
    EXPECT_EQ(scoreRows(dir_.path()), QStringList({"7:500", "8:400"})) << "the best of 7's two results";
    typing.reset();
    stop();

    // A plain restart reopens the lesson: no sample text, no 600 s.
    ASSERT_TRUE(start({}));
    EXPECT_TRUE(output_.contains(QStringLiteral("重新打开"))) << output_.toStdString();
    EXPECT_TRUE(output_.contains(QStringLiteral("中文版比赛，文本 lesson3.txt"))) << output_.toStdString();
    auto back = ready("9", "Cai");
    EXPECT_EQ(back->text(), lessonText);
    EXPECT_EQ(back->contestSeconds(), 180);
    EXPECT_TRUE(logSays(QStringLiteral("9 Cai（127.0.0.1"))) << output_.toStdString();
    EXPECT_TRUE(output_.contains(QStringLiteral("重新连接"))) << "9 takes its kept row back: " << output_.toStdString();
    back.reset();
    EXPECT_EQ(scoreRows(dir_.path()), QStringList({"7:500", "8:400"}));
    stop();
    QString error;
    const auto kept = server::readKeptContest(server::keptContestPath(journal_), &error);
    ASSERT_TRUE(kept.has_value()) << error.toStdString();
    QStringList numbers;
    for (const auto &row : kept->roster)
        numbers << QString::fromLatin1(row.number);
    EXPECT_EQ(numbers, QStringList({"7", "8", "9"})) << "one row per contestant, kept again";

    // An option given on the command line wins over the kept lesson, and the log says so.
    ASSERT_TRUE(start({"--seconds", "300"}));
    EXPECT_TRUE(output_.contains(QStringLiteral("--seconds 取代了保存的比赛设置：180 秒 → 300 秒"))) << output_.toStdString();
    EXPECT_EQ(ready("10", "Du")->contestSeconds(), 300);
    stop();

    // The next lesson: the first goes into the archive whole, the new one starts empty.
    ASSERT_TRUE(start({"--new-contest"}));
    EXPECT_TRUE(output_.contains(QStringLiteral("比赛已归档到"))) << output_.toStdString();
    const QStringList archived = QDir(dir_.filePath("archive")).entryList(QDir::Dirs | QDir::NoDotAndDotDot);
    ASSERT_EQ(archived.size(), 1);
    EXPECT_TRUE(archived[0].endsWith(" lesson3")) << archived[0].toStdString();
    const QString folder = QDir(dir_.filePath("archive")).filePath(archived[0]);
    for (const char *file : {"results.journal", "results.journal.contest", "成绩.csv", "pelund.dcd"})
        EXPECT_TRUE(QFile::exists(QDir(folder).filePath(QString::fromUtf8(file)))) << file;
    EXPECT_EQ(scoreRows(folder), QStringList({"7:500", "8:400"}));
    EXPECT_TRUE(scoreRows(dir_.path()).isEmpty());
    submit("7", "Ann", 100);
    EXPECT_EQ(scoreRows(dir_.path()), QStringList({"7:100"})) << "a new contest: 7's first result again";
    EXPECT_EQ(scoreRows(folder), QStringList({"7:500", "8:400"}));
    stop();
    const auto journal = server::ResultJournal(journal_).load(&error);
    ASSERT_TRUE(journal.has_value());
    ASSERT_EQ(journal->records.size(), 1u);
    EXPECT_EQ(journal->records[0].sequence, 1u);
    EXPECT_EQ(journal->records[0].contestSeconds, 300) << "the settings go on into the next lesson";
}

// A server killed during 新比赛 after the journal went into the archive, before the next
// contest was kept: the next contest starts with the kept settings, empty, and is not archived.
TEST_F(Lesson, ANewContestCutShortAfterTheJournalMovedStartsTheNextOne) {
    ASSERT_TRUE(start({"--seconds", "240"}));
    submit("7", "Ann", 300);
    stop();
    const QString archived = dir_.filePath("archive/lesson");
    ASSERT_TRUE(QDir().mkpath(archived));
    ASSERT_TRUE(QFile::rename(journal_, QDir(archived).filePath("results.journal")));

    ASSERT_TRUE(start({"--new-contest"}));
    EXPECT_FALSE(output_.contains(QStringLiteral("重新打开"))) << output_.toStdString();
    EXPECT_FALSE(output_.contains(QStringLiteral("比赛已归档到"))) << output_.toStdString();
    EXPECT_EQ(ready("8", "Bob")->contestSeconds(), 240);
    stop();
    QString error;
    const auto kept = server::readKeptContest(server::keptContestPath(journal_), &error);
    ASSERT_TRUE(kept.has_value()) << error.toStdString();
    ASSERT_EQ(kept->roster.size(), 1u) << "7's row stays with the archived contest";
    EXPECT_EQ(kept->roster[0].number, QByteArray("8"));
    EXPECT_EQ(QDir(dir_.filePath("archive")).entryList(QDir::Dirs | QDir::NoDotAndDotDot), QStringList({"lesson"}));
}

// A kept contest that does not read is never written over: it is renamed and the server begins
// with its command line, saying so. A bad --counting is refused.
TEST_F(Lesson, ADamagedKeptContestIsSetAsideAndTheCommandLineTakesOver) {
    const QString kept = server::keptContestPath(journal_);
    {
        QFile damaged(kept);
        ASSERT_TRUE(damaged.open(QIODevice::WriteOnly));
        damaged.write("[Contest]\nSeconds=soon\n");
    }
    ASSERT_TRUE(start({"--seconds", "240"}));
    EXPECT_TRUE(output_.contains(kept + ".damaged")) << output_.toStdString();
    QFile aside(kept + ".damaged");
    ASSERT_TRUE(aside.open(QIODevice::ReadOnly));
    EXPECT_EQ(aside.readAll(), QByteArray("[Contest]\nSeconds=soon\n"));
    EXPECT_EQ(ready("1", "A")->contestSeconds(), 240);
    stop();
    QString error;
    ASSERT_TRUE(server::readKeptContest(kept, &error).has_value()) << error.toStdString();

    QProcess refused;
    refused.start(program_, {"--headless", "--journal", journal_, "--counting", "median"});
    ASSERT_TRUE(refused.waitForFinished(10000));
    EXPECT_EQ(refused.exitCode(), 1);
    EXPECT_TRUE(refused.readAllStandardError().contains("--counting")) << "said on standard error";
}

} // namespace
