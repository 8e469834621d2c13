/*
 * Writes score rows into a database file, reads it back through the mdbtools programs and compares
 * the cells as text. row and manyRows make the input, writtenDatabase stores it, and
 * expectExportEquals turns the same rows into the text mdb-export should print. The tests of
 * refused and interrupted writes also compare raw bytes before and after, since the old file must
 * stay exactly as it was.
 */
#include "atomic_file.h"
#include "gbk.h"
#include "mdb_tools.h"
#include "score_database.h"

#include <QDir>
#include <QFile>
#include <QTemporaryDir>
#include <gtest/gtest.h>

#include <sys/wait.h>
#include <unistd.h>

using namespace tavrin::jet;
using jettest::exportTable;
using jettest::runTool;

namespace {

const QStringList kHeader = QString("编号,用户名,正确字,错误字,正确率,用时,总时间,总字数,考试分数,单位")
                                .split(',');

// A value that is not set becomes an empty string, which is how it appears in the export.
QString shown(const std::optional<qint32> &n) { return n ? QString::number(*n) : QString(); }

// The row as mdb-export prints it (doubles in their shortest form).
QStringList exported(const ScoreRow &r) {
    // The order is that of kHeader, since rows are compared cell by cell. Sixteen digits give back
    // the short decimal: 3 / 20.0 prints as 0.15, where seventeen would print 0.14999999999999999.
    return {r.number, r.name, shown(r.right), shown(r.wrong), r.accuracy, shown(r.secondsUsed),
            shown(r.contestSeconds), shown(r.totalCharacters),
            r.score ? QString::number(*r.score, 'g', 16) : QString(), r.unit};
}

// The contest time is fixed at 600 and the total characters are right + wrong; a test that needs
// other values there, or none, has to fill a ScoreRow itself.
ScoreRow row(const char *number, const char *name, int right, int wrong, const char *accuracy,
             int used, double score, const char *unit) {
    return {QString::fromUtf8(number), QString::fromUtf8(name), right, wrong,
            QString::fromUtf8(accuracy), used, 600, right + wrong, score,
            QString::fromUtf8(unit)};
}

// A file that cannot be opened gives the same empty bytes as an empty one.
QByteArray readFile(const QString &path) {
    QFile f(path);
    return f.open(QIODevice::ReadOnly) ? f.readAll() : QByteArray();
}

// An ASSERT here ends only this helper, not the test that called it. The size check comes first
// because the loop indexes the table by the expected rows, and the loop stops at the first wrong
// row so that a large table does not report thousands.
void expectExportEquals(const QString &path, const std::vector<ScoreRow> &rows) {
    const auto table = exportTable(path, "成绩");
    ASSERT_EQ(table.size(), rows.size() + 1);
    EXPECT_EQ(table[0], kHeader);
    for (size_t i = 0; i < rows.size(); ++i)
        ASSERT_EQ(table[i + 1], exported(rows[i])) << "row " << i;
}

// pelund.dcd in `dir` with `rows` and the default password; empty when writing failed.
QString writtenDatabase(const QTemporaryDir &dir, const std::vector<ScoreRow> &rows) {
    const QString path = dir.filePath("pelund.dcd");
    QString error;
    const bool written = writeScoreDatabase(path, rows, "plumtea", &error);
    // EXPECT, because GoogleTest's ASSERT macros need a function returning void; callers test the
    // returned path for emptiness instead.
    EXPECT_TRUE(written) << error.toStdString();
    return written ? path : QString();
}

// Numbers and names are unique, and the other values repeat with different periods, so a lost or
// shifted row shows up. Scores climb in steps of 0.05 from 0 to 100 and start again at index 2001.
std::vector<ScoreRow> manyRows(int count, const QString &unit) {
    std::vector<ScoreRow> rows;
    for (int i = 0; i < count; ++i)
        rows.push_back({QString::number(i + 1), QStringLiteral("考生%1").arg(i), 1000 + i % 700,
                        i % 13, QStringLiteral("%1%").arg(90 + i % 10), 300 + i % 300, 600,
                        1500, (i % 2001) / 20.0, unit});
    return rows;
}

TEST(ScoreDatabase, EmptyTableIsListedWithItsColumnTypes) {
    QTemporaryDir dir;
    const QString path = writtenDatabase(dir, {});
    ASSERT_FALSE(path.isEmpty());
    // With -1 the tool prints one table per line, so the exact comparison below also fails if a
    // second table is listed.
    const auto tables = runTool("mdb-tables", {"-1", path});
    EXPECT_EQ(tables.exitCode, 0);
    EXPECT_EQ(tables.out, QByteArray("成绩\n"));
    EXPECT_EQ(runTool("mdb-ver", {path}).out, QByteArray("JET4\n"));
    const QString schema = QString::fromUtf8(runTool("mdb-schema", {path, "access"}).out);
    const char *columns[] = {"[编号]\t\t\tText (100)",      "[用户名]\t\t\tText (100)",
                             "[正确字]\t\t\tLong Integer",  "[错误字]\t\t\tLong Integer",
                             "[正确率]\t\t\tText (10)",     "[用时]\t\t\tLong Integer",
                             "[总时间]\t\t\tLong Integer",  "[总字数]\t\t\tLong Integer",
                             "[考试分数]\t\t\tDouble",      "[单位]\t\t\tText (255)"};
    int from = schema.indexOf("CREATE TABLE [成绩]");
    ASSERT_GE(from, 0) << schema.toStdString();
    for (const char *column : columns) {
        const int at = schema.indexOf(QString::fromUtf8(column), from);
        EXPECT_GT(at, from) << column;
        // Each search starts at the previous match, which makes the order of the columns part of
        // the test. A column that is not found gives -1; keeping the larger value stops that from
        // sending the next search back to the start of the schema.
        from = std::max(from, at);
    }
    expectExportEquals(path, {});
}

TEST(ScoreDatabase, RowsReadBackExactly) {
    // Covers leading zeros in a number, an empty unit, values left unset, a negative fraction, a
    // tab, and quotes with a comma, which the export has to quote and parseCsv has to undo.
    const std::vector<ScoreRow> rows = {
        row("3", "苏轼", 1480, 5, "99.7%", 570, 98, "眉山市东坡区政府"),
        row("12", "陆游", 1250, 15, "98.8%", 600, 85.25, "绍兴市文化馆"),
        row("007", "Li Lei", 0, 0, "0%", 25, 0, "Class 3 一班"),
        row("40", "李清照", 1250, 15, "98.8%", 600, 85.25, ""),
        {QStringLiteral("9"), QStringLiteral("辛弃疾"), 640, {}, {}, {}, 600, {}, 41.5, {}},
        row("A-1", "\"引号\", 逗号", 1, 2, "33.3%", 1, -0.125, "x\ty"),
    };
    QTemporaryDir dir;
    const QString path = writtenDatabase(dir, rows);
    ASSERT_FALSE(path.isEmpty());
    expectExportEquals(path, rows);
}

TEST(ScoreDatabase, GbkNamesAndUnitsSurviveToTheByte) {
    // Two-byte GBK of several rows of the code table, the full-width space and
    // punctuation the score texts use.
    const QByteArray names[] = {
        gbk::fromUtf8("欧阳·娜娜"), gbk::fromUtf8("　王　五　"), gbk::fromUtf8("丂丄丅"),
        QByteArray::fromHex("b3c9bca8a1aca1a4"), QByteArray::fromHex("8140fe4fa2a1"),
    };
    std::vector<ScoreRow> rows;
    for (const QByteArray &name : names) {
        // The bytes go to text, into the file, out as UTF-8 and back to GBK; only valid GBK can be
        // expected to return unchanged.
        ASSERT_TRUE(gbk::isValid(name));
        rows.push_back({"1", gbk::toDisplay(name), 1, 0, "100%", 1, 1, 1, 1, gbk::toDisplay(name)});
    }
    QTemporaryDir dir;
    const QString path = writtenDatabase(dir, rows);
    ASSERT_FALSE(path.isEmpty());
    const auto table = exportTable(path, "成绩");
    ASSERT_EQ(table.size(), std::size(names) + 1);
    for (size_t i = 0; i < std::size(names); ++i) {
        // Compared as hex so that a failure shows the differing bytes, not unreadable text.
        EXPECT_EQ(gbk::fromDisplay(table[i + 1][1]).toHex(), names[i].toHex());
        EXPECT_EQ(gbk::fromDisplay(table[i + 1][9]).toHex(), names[i].toHex());
    }
}

TEST(ScoreDatabase, TenThousandRows) {
    const auto rows = manyRows(10000, QStringLiteral("湖州市第一中学"));
    QTemporaryDir dir;
    const QString path = writtenDatabase(dir, rows);
    ASSERT_FALSE(path.isEmpty());
    expectExportEquals(path, rows);
}

TEST(ScoreDatabase, TablesBeyondWhatOneMapRowCanMark) {
    // Longest units: six rows a page, so the table's pages go past the 512 a map row
    // marks itself and the maps move to map pages.
    const auto rows = manyRows(4000, QString(kUnitLength, QChar(0x6D59)));
    QTemporaryDir dir;
    const QString path = writtenDatabase(dir, rows);
    ASSERT_FALSE(path.isEmpty());
    // At six rows a page, 4000 rows need about 667 pages. Checking the size makes sure the limit
    // of 512 really was passed; otherwise the test would succeed without reaching the map pages.
    EXPECT_GT(readFile(path).size(), 512 * 4096);
    expectExportEquals(path, rows);
}

TEST(ScoreDatabase, RefusesValuesTheColumnsCannotHoldAndKeepsTheOldFile) {
    QTemporaryDir dir;
    const QString path = dir.filePath("pelund.dcd");
    QString error;
    const auto old = manyRows(3, "old");
    ASSERT_TRUE(writeScoreDatabase(path, old, "plumtea", &error));
    const QByteArray before = readFile(path);
    ScoreRow tooLong = old[0];
    tooLong.unit = QString(kUnitLength + 1, 'u');
    ScoreRow badAccuracy = old[0];
    // Eleven characters, one more than the accuracy column's ten.
    badAccuracy.accuracy = "100.000000%";
    ScoreRow badScore = old[0];
    badScore.score = std::nan("");
    for (const ScoreRow &bad : {tooLong, badAccuracy, badScore}) {
        error.clear();
        // A good row goes before the bad one, so the whole write must be refused, not just the row
        // at fault.
        EXPECT_FALSE(writeScoreDatabase(path, {old[1], bad}, "plumtea", &error));
        EXPECT_FALSE(error.isEmpty());
        EXPECT_EQ(readFile(path), before);
    }
    // Hidden files are listed too, because a temporary file left by a refused write could have a
    // name that starts with a dot.
    EXPECT_EQ(QDir(dir.path()).entryList(QDir::Files | QDir::Hidden), QStringList{"pelund.dcd"});
}

TEST(ScoreDatabase, CrashBetweenWriteAndRenameLeavesTheOldFile) {
    QTemporaryDir dir;
    const QString path = dir.filePath("pelund.dcd");
    QString error;
    ASSERT_TRUE(writeScoreDatabase(path, manyRows(5, "old"), "plumtea", &error));
    const QByteArray before = readFile(path);
    QByteArray next;
    // Built before the fork, so the child's broken attempt and the parent's later write use the
    // same bytes.
    ASSERT_TRUE(buildScoreDatabase(manyRows(500, "new"), "plumtea", &next, &error));

    const pid_t child = fork();
    ASSERT_GE(child, 0);
    if (child == 0) {
        QString childError;
        // The hook ends the child inside the replacement, before the old file is touched. _exit
        // skips the flushing of output buffers copied from the parent, and the child never gets to
        // the end of the test, where QTemporaryDir would delete the folder the parent still needs.
        replaceFileAtomically(path, next, &childError, [] { _exit(42); });
        _exit(1);   // never reached when the hook ran
    }
    int status = 0;
    ASSERT_EQ(waitpid(child, &status, 0), child);
    ASSERT_TRUE(WIFEXITED(status));
    // 42 can only come from the hook; 1 would mean that the replacement returned without stopping
    // there.
    ASSERT_EQ(WEXITSTATUS(status), 42);
    EXPECT_EQ(readFile(path), before);
    expectExportEquals(path, manyRows(5, "old"));

    // The next write goes through and replaces it.
    ASSERT_TRUE(replaceFileAtomically(path, next, &error)) << error.toStdString();
    EXPECT_EQ(readFile(path), next);
}

TEST(ScoreDatabase, ReportsAFolderItCannotWriteTo) {
    QString error;
    // No rows and the usual password, so the folder is the only reason left for the write to fail.
    EXPECT_FALSE(writeScoreDatabase("/nonexistent-folder/pelund.dcd", {}, "plumtea", &error));
    EXPECT_TRUE(error.contains("/nonexistent-folder/pelund.dcd")) << error.toStdString();
}

} // namespace
