// The score module's own host program reads what the writer wrote (whole or appended in
// place): both orders, and the password check that accepts the configured password and refuses another.
#include "mdb_tools.h"
#include "score_database.h"

#include <QFile>
#include <QTemporaryDir>
#include <gtest/gtest.h>

using namespace tavrin::jet;
using jettest::parseCsv;
using jettest::runTool;

namespace {

// pelund-host finds pelund.dcd and pelund.ini beside its own executable.
class ScoreModule : public ::testing::Test {
protected:
    void SetUp() override {
        qunsetenv("TAVRIN_PELUND_PASSWORD");
        host_ = dir_.filePath("pelund-host");
        ASSERT_TRUE(QFile::copy(PELUND_HOST, host_));
        QFile::setPermissions(host_, QFile::ReadOwner | QFile::ExeOwner);
    }
    void setPasswordSetting(const QByteArray &password) {
        QFile ini(dir_.filePath("pelund.ini"));
        ASSERT_TRUE(ini.open(QIODevice::WriteOnly));
        ini.write("[Database]\nPassword=" + password + "\n");
    }
    void write(const std::vector<ScoreRow> &rows, const QString &password) {
        QString error;
        ASSERT_TRUE(writeScoreDatabase(dir_.filePath("pelund.dcd"), rows, password, &error))
            << error.toStdString();
    }
    // The first two fields (number, name) of each row the module shows, in its order.
    QStringList shown(const char *order, int *exitCode) {
        const auto run = runTool(host_, {"--rows", order});
        *exitCode = run.exitCode;
        QStringList rows;
        const auto table = parseCsv(run.out);
        for (size_t i = 1; i < table.size(); ++i)
            rows << table[i][0] + ' ' + table[i][1] + ' ' + table[i][8];
        return rows;
    }

    QTemporaryDir dir_;
    QString host_;
};

ScoreRow row(const char *number, const char *name, double score) {
    return {QString::fromUtf8(number), QString::fromUtf8(name), 1, 0, "100%", 1, 600, 1, score,
            QStringLiteral("一中")};
}

const std::vector<ScoreRow> kRows = {
    row("10", "陆游", 85.25), row("2", "苏轼", 98), row("007", "辛弃疾", 0),
    row("1", "李清照", 85.25), row("30", "岳飞", 100),
};

// Written whole, or partly (or wholly) appended in place afterwards, one row at a time.
TEST_F(ScoreModule, ShowsTheRowsInBothOrders) {
    for (size_t writtenWhole : {kRows.size(), size_t(2), size_t(0)}) {
        SCOPED_TRACE(writtenWhole);
        write({kRows.begin(), kRows.begin() + long(writtenWhole)}, "plumtea");
        for (size_t i = writtenWhole; i < kRows.size(); ++i) {
            QString error;
            ASSERT_TRUE(appendScoreRows(dir_.filePath("pelund.dcd"), {kRows.begin(), kRows.begin() + long(i) + 1}, i, &error))
                << error.toStdString();
        }
        int exitCode = -1;
        EXPECT_EQ(shown("number", &exitCode),
                  QStringList({"1 李清照 85.25", "2 苏轼 98", "007 辛弃疾 0", "10 陆游 85.25",
                               "30 岳飞 100"}));
        EXPECT_EQ(exitCode, 0);
        // Equal scores keep the order in which the table stores them.
        EXPECT_EQ(shown("score", &exitCode),
                  QStringList({"30 岳飞 100", "2 苏轼 98", "10 陆游 85.25", "1 李清照 85.25",
                               "007 辛弃疾 0"}));
        EXPECT_EQ(exitCode, 0);
    }
}

TEST_F(ScoreModule, AcceptsTheConfiguredPasswordAndRefusesAnother) {
    struct Case {
        const char *written;
        const char *setting;   // nullptr: no pelund.ini, the default
        bool opens;
    };
    const Case cases[] = {
        {"plumtea", nullptr, true}, {"other", nullptr, false}, {"茶叶2026", "茶叶2026", true},
        {"plumtea", "plumte", false}, {"plumtea", "plumteaa", false}, {"", "anything", true},
    };
    for (const Case &c : cases) {
        QFile::remove(dir_.filePath("pelund.ini"));
        if (c.setting)
            setPasswordSetting(c.setting);
        write(kRows, QString::fromUtf8(c.written));
        int exitCode = -1;
        const QStringList rows = shown("score", &exitCode);
        EXPECT_EQ(exitCode == 0, c.opens) << c.written << " / " << (c.setting ? c.setting : "");
        EXPECT_EQ(rows.size(), c.opens ? kRows.size() : 0u);
    }
}

TEST_F(ScoreModule, ShowsAnEmptyTable) {
    write({}, "plumtea");
    int exitCode = -1;
    EXPECT_TRUE(shown("number", &exitCode).isEmpty());
    EXPECT_EQ(exitCode, 0);
}

} // namespace
