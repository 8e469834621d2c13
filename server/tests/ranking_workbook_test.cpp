// The ranking workbook, read back by an independent reader (openpyxl under Debian's Python):
// titles, order, numbers stored as numbers, contestants' texts as text.
#include "gbk.h"
#include "ranking_workbook.h"
#include "score_rule.h"

#include <QDir>
#include <QFile>
#include <QProcess>
#include <QTemporaryDir>
#include <gtest/gtest.h>

using namespace tavrin::server;

namespace {

const char kReader[] = R"(
import sys, openpyxl
sheet = openpyxl.load_workbook(sys.argv[1]).active
print(sheet.title)
for row in sheet.iter_rows(values_only=True):
    print("|".join("%s:%r" % (type(v).__name__, v) for v in row))
)";

// Each line of openpyxl's reading, or nothing when Debian's Python with openpyxl is not there.
QStringList readBack(const QString &path) {
    QProcess python;
    python.start(QStringLiteral("/usr/bin/python3"), {QStringLiteral("-c"), QString::fromLatin1(kReader), path});
    if (!python.waitForFinished(30000) || python.exitCode() != 0) {
        ADD_FAILURE() << python.readAllStandardError().constData();
        return {};
    }
    return QString::fromUtf8(python.readAllStandardOutput()).split('\n', Qt::SkipEmptyParts);
}

bool openpyxlAvailable() {
    return QProcess::execute(QStringLiteral("/usr/bin/python3"), {QStringLiteral("-c"), QStringLiteral("import openpyxl")}) == 0;
}

ResultRecord result(quint64 sequence, const QByteArray &number, const QByteArray &name, int seconds, int right, int wrong) {
    ResultRecord r;
    r.sequence = sequence;
    r.number = number;
    r.name = name;
    r.className = gbk::fromUtf8("三班");
    r.contestSeconds = 600;
    r.textCharacters = 5000;
    r.secondsUsed = seconds;
    r.right = right;
    r.wrong = wrong;
    applyScoreRule(r);
    return r;
}

TEST(RankingWorkbook, ReadsBackWithNumbersAsNumbers) {
    if (!openpyxlAvailable())
        GTEST_SKIP() << "/usr/bin/python3 with openpyxl is not installed (scripts/setup installs it)";
    QTemporaryDir dir;
    const QString path = dir.filePath(QStringLiteral("排名.xlsx"));
    const std::vector<ResultRecord> all = {
        result(1, "0012", gbk::fromUtf8("李明"), 600, 812, 9),
        result(2, "1002", "=1+1", 300, 930, 4),
        result(3, "0012", gbk::fromUtf8("李明"), 600, 999, 0), // a retake: counts only under Best
    };
    QString error;
    ASSERT_TRUE(exportRankingWorkbook(all, CountingResult::First, path, &error)) << error.toStdString();
    // 1002 was forced after 300 s: 926 net over the contest's 600 s is still the best.
    const QStringList expected = {
        QStringLiteral("成绩排名"),
        QStringLiteral("str:'名次'|str:'编号'|str:'姓名'|str:'单位'|str:'得分'|str:'速度(字/分)'|str:'正确率(%)'|"
                       "str:'正确字'|str:'错误字'|str:'用时(秒)'|str:'比赛时间(秒)'"),
        QStringLiteral("int:1|str:'1002'|str:'=1+1'|str:'三班'|float:92.6|int:186|float:99.57|int:930|int:4|int:300|int:600"),
        QStringLiteral("int:2|str:'0012'|str:'李明'|str:'三班'|float:80.3|float:81.2|float:98.9|int:812|int:9|int:600|int:600"),
    };
    const QStringList first = readBack(path);
    EXPECT_EQ(first, expected) << first.join('\n').toStdString();
    // The rule decides which of a number's results is ranked.
    ASSERT_TRUE(exportRankingWorkbook(all, CountingResult::Best, path, &error)) << error.toStdString();
    const QStringList best = readBack(path);
    ASSERT_EQ(best.size(), 4);
    EXPECT_TRUE(best[2].startsWith(QStringLiteral("int:1|str:'0012'|str:'李明'|str:'三班'|float:99.9|"))) << best[2].toStdString();
    EXPECT_TRUE(best[3].startsWith(QStringLiteral("int:2|str:'1002'|"))) << best[3].toStdString();
    EXPECT_EQ(QDir(dir.path()).entryList(QDir::Files | QDir::Hidden).size(), 1); // no temporary file left
}

TEST(RankingWorkbook, AFailedWriteLeavesTheOldFileWhole) {
    QTemporaryDir dir;
    const QString path = dir.filePath(QStringLiteral("排名.xlsx"));
    QFile old(path);
    ASSERT_TRUE(old.open(QIODevice::WriteOnly));
    old.write("old");
    old.close();
    QString error;
    EXPECT_FALSE(exportRankingWorkbook({}, CountingResult::First, dir.filePath(QStringLiteral("gone/排名.xlsx")), &error));
    EXPECT_TRUE(error.contains(QStringLiteral("gone"))) << error.toStdString();
    // A folder where the file should go: the rename fails, nothing is left behind.
    ASSERT_TRUE(QDir().mkpath(dir.filePath(QStringLiteral("folder.xlsx/inside"))));
    EXPECT_FALSE(exportRankingWorkbook({}, CountingResult::First, dir.filePath(QStringLiteral("folder.xlsx")), &error));
    EXPECT_EQ(QDir(dir.path()).entryList(QDir::Files | QDir::Hidden).size(), 1);
    ASSERT_TRUE(old.open(QIODevice::ReadOnly));
    EXPECT_EQ(old.readAll(), "old");
}

} // namespace
