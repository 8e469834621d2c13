// Rows appended in place read back like a rebuilt file, across page and map boundaries; a
// sink appends only what it may; an append torn by a crash is put right when the server
// starts (its sink's first write is always a whole one).
#include "gbk.h"
#include "jet_header.h"
#include "mdb_tools.h"
#include "score_database.h"
#include "score_database_sink.h"

#include <glib.h>   // before mdbtools.h, which includes it inside extern "C"
#include <mdbtools.h>

#include <QDir>
#include <QFile>
#include <QTemporaryDir>
#include <gtest/gtest.h>
#include <sys/stat.h>

using namespace tavrin::jet;
using tavrin::server::CountingResult;
using tavrin::server::ResultRecord;
using jettest::exportTable;

namespace {

// Rows of varying length, so that pages fill unevenly.
ScoreRow scoreRow(int i) {
    return {QString::number(1000 + i), QStringLiteral("考生") + QString(i % 7, QChar(0x674E)), i % 900, i % 13,
            "98.5%", 300 + i % 200, 600, 1800, (i % 2001) / 20.0,
            QStringLiteral("第%1中学").arg(i % 37) + QString(i % 11, QLatin1Char('x'))};
}

std::vector<ScoreRow> scoreRows(int count) {
    std::vector<ScoreRow> rows;
    for (int i = 0; i < count; ++i)
        rows.push_back(scoreRow(i));
    return rows;
}

ResultRecord record(quint64 sequence, const QByteArray &number, int right, double score) {
    ResultRecord r;
    r.sequence = sequence;
    r.number = number;
    r.name = gbk::fromUtf8("李雷");
    r.className = gbk::fromUtf8("三年级二班");
    r.secondsUsed = 300;
    r.right = right;
    r.textCharacters = 1200;
    r.contestSeconds = 600;
    r.accuracy = 1;
    r.score = score;
    return r;
}

std::vector<ResultRecord> records(int count) {
    std::vector<ResultRecord> all;
    for (int i = 1; i <= count; ++i)
        all.push_back(record(quint64(i), QByteArray::number(i), i % 1000, i % 100));
    return all;
}

// The row count libmdb reads from the table definition, or -1 when it cannot open the table.
long definedRowCount(const QString &path) {
    MdbHandle *mdb = mdb_open(QFile::encodeName(path).constData(), MDB_NOFLAGS);
    if (!mdb)
        return -1;
    long count = -1;
    if (mdb_read_catalog(mdb, MDB_TABLE))
        if (MdbTableDef *table = mdb_read_table_by_name(mdb, const_cast<gchar *>("成绩"), MDB_TABLE)) {
            count = long(table->num_rows);
            mdb_free_tabledef(table);
        }
    mdb_close(mdb);
    return count;
}

QString storedPassword(const QString &path) {
    QFile f(path);
    bool ok = false;
    const QString password = f.open(QIODevice::ReadOnly) ? readPassword(f.read(4096), &ok) : QString();
    return ok ? password : QStringLiteral("<not jet>");
}

// What a whole write of the same rows gives: the reference every append is held to.
std::vector<QStringList> rebuiltExport(const std::vector<ScoreRow> &rows) {
    QTemporaryDir dir;
    const QString path = dir.filePath("pelund.dcd");
    QString error;
    if (!writeScoreDatabase(path, rows, "plumtea", &error))
        return {{error}};
    return exportTable(path, "成绩");
}

std::vector<QStringList> sinkReference(const std::vector<ResultRecord> &all, CountingResult rule) {
    QTemporaryDir dir;
    QString error;
    if (!rebuildScoreDatabase(dir.path(), all, rule, &error))
        return {{error}};
    return exportTable(dir.filePath("pelund.dcd"), "成绩");
}

TEST(ScoreDatabaseAppend, ReadsBackLikeARebuildAcrossPageAndMapBoundaries) {
    struct Case {
        int before;       // rows written whole
        int appended;     // then one at a time in place
        bool mapPages;    // the file is beyond the 512 pages a map row names itself
    };
    const Case cases[] = {
        {0, 1, false},        // the table's first page made by an append
        {0, 130, false},      // several pages filled in place
        {1000, 60, false},    // the last page filled, then new ones
        {26000, 120, true},   // the maps are map pages, new pages go after them
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.before);
        QTemporaryDir dir;
        const QString path = dir.filePath("pelund.dcd");
        const std::vector<ScoreRow> rows = scoreRows(c.before + c.appended);
        QString error;
        ASSERT_TRUE(writeScoreDatabase(path, {rows.begin(), rows.begin() + c.before}, "plumtea", &error));
        const qint64 sizeBefore = QFile(path).size();
        EXPECT_EQ(sizeBefore / 4096 > 512, c.mapPages);
        std::vector<ScoreRow> written(rows.begin(), rows.begin() + c.before);
        for (int i = c.before; i < c.before + c.appended; ++i) {
            written.push_back(rows[size_t(i)]);
            ASSERT_TRUE(appendScoreRows(path, written, size_t(i), &error)) << i << ": " << error.toStdString();
        }
        EXPECT_GT(QFile(path).size(), sizeBefore) << "some rows opened a page";
        EXPECT_EQ(exportTable(path, "成绩"), rebuiltExport(rows));
        EXPECT_EQ(definedRowCount(path), long(rows.size()));
        EXPECT_EQ(storedPassword(path), "plumtea");
    }
}

TEST(ScoreDatabaseAppend, RefusesAFileThatDoesNotHoldTheRowsBefore) {
    QTemporaryDir dir;
    const QString path = dir.filePath("pelund.dcd");
    const std::vector<ScoreRow> rows = scoreRows(3);
    QString error;
    ASSERT_TRUE(writeScoreDatabase(path, {rows[0]}, "plumtea", &error));
    const QByteArray before = [&] { QFile f(path); f.open(QIODevice::ReadOnly); return f.readAll(); }();
    EXPECT_FALSE(appendScoreRows(path, rows, 2, &error));   // the file holds 1 row, not 2
    EXPECT_FALSE(appendScoreRows(dir.filePath("missing.dcd"), rows, 1, &error));
    QFile f(path);
    ASSERT_TRUE(f.open(QIODevice::ReadOnly));
    EXPECT_EQ(f.readAll(), before) << "a refused append changes nothing";
}

// Every step leaves the rows a whole rebuild would write: new results (appended), a retake that
// takes an earlier result's place, a voided result, a rule change, a changed password, a
// journal growing past the pages one map row names inline.
TEST(ScoreDatabaseAppend, TheSinkKeepsTheRowsOfAWholeRebuild) {
    qunsetenv("TAVRIN_PELUND_PASSWORD");
    QTemporaryDir dir;
    const QString path = dir.filePath("pelund.dcd");
    CountingResult rule = CountingResult::First;
    ScoreDatabaseSink sink(dir.path(), [&] { return rule; });
    std::vector<ResultRecord> all = records(3);
    ino_t file = 0;
    const auto check = [&](const char *step, bool inPlace) {
        struct stat now {};
        EXPECT_EQ(::stat(QFile::encodeName(path).constData(), &now), 0);
        EXPECT_EQ(now.st_ino == file, inPlace) << step << ": appended in place, or replaced whole";
        file = now.st_ino;
        EXPECT_TRUE(sink.lastError().isEmpty()) << step << ": " << sink.lastError().toStdString();
        EXPECT_EQ(exportTable(path, "成绩"), sinkReference(all, rule)) << step;
        EXPECT_EQ(definedRowCount(path), long(sinkReference(all, rule).size() - 1)) << step;
    };
    sink.resultsChanged(all);
    check("first write", false);
    all.push_back(record(4, "4", 10, 10));
    all.push_back(record(5, "5", 20, 20));
    sink.resultsChanged(all);
    check("two new numbers", true);
    all.push_back(record(6, "4", 30, 30));
    sink.resultsAdded(all, all.size() - 1);   // as the result store tells it
    check("a retake that does not count under First", true);
    rule = CountingResult::Best;
    sink.resultsChanged(all);
    check("rule changed to Best", false);
    all.push_back(record(7, "5", 90, 90));
    sink.resultsChanged(all);
    check("a better retake replaces an earlier row", false);
    all[0].decision.kind = tavrin::server::Decision::Voided;
    sink.resultsChanged(all);
    check("a result voided", false);
    ResultRecord unreadable;
    unreadable.sequence = 8;
    unreadable.unreadable = true;
    all.push_back(unreadable);
    all.push_back(record(9, "9", 5, 5));
    sink.resultsAdded(all, all.size() - 2);
    check("an unreadable and a new result", true);
    qputenv("TAVRIN_PELUND_PASSWORD", "oolong");
    all.push_back(record(10, "10", 5, 5));
    sink.resultsChanged(all);
    qunsetenv("TAVRIN_PELUND_PASSWORD");
    EXPECT_EQ(storedPassword(path), "oolong");
    check("a changed password", false);

    // About 55 of these rows a page: 27,600 rows are close to page 512, which an inline map
    // cannot name.
    all = records(27600);
    sink.resultsChanged(all);
    const qint64 pagesBefore = QFile(path).size() / 4096;
    ASSERT_LT(pagesBefore, 512);
    ASSERT_GT(pagesBefore, 500);
    const auto addResult = [&] {
        all.push_back(record(all.size() + 1, QByteArray::number(qulonglong(all.size() + 1)), 1, 1));
        sink.resultsAdded(all, all.size() - 1);
    };
    check("27,600 results", false);
    while (QFile(path).size() / 4096 <= 512)
        addResult();
    check("page 512 needs map pages: rebuilt", false);
    for (int i = 0; i < 120; ++i)
        addResult();
    check("pages after the map pages", true);
}

// A crash part way through an append leaves any mix of the old and new pages, or a cut
// new page; the server's start (its sink's first notice of the journal) rebuilds the file.
TEST(ScoreDatabaseAppend, AnAppendTornByACrashIsPutRightAtTheNextStart) {
    qunsetenv("TAVRIN_PELUND_PASSWORD");
    bool fitTested = false, newPageTested = false;
    for (int rowsBefore = 40; rowsBefore < 200 && !(fitTested && newPageTested); ++rowsBefore) {
        SCOPED_TRACE(rowsBefore);
        QTemporaryDir dir;
        const QString path = dir.filePath("pelund.dcd");
        std::vector<ResultRecord> all = records(rowsBefore);
        {
            ScoreDatabaseSink running(dir.path());
            running.resultsChanged(all);
        }
        QFile file(path);
        ASSERT_TRUE(file.open(QIODevice::ReadOnly));
        const QByteArray before = file.readAll();
        file.close();
        all.push_back(record(all.size() + 1, "x1", 1, 1));
        std::vector<ScoreRow> rows;
        for (const ResultRecord &r : all)
            rows.push_back(*scoreRowFor(r));
        QString error;
        ASSERT_TRUE(appendScoreRows(path, rows, rows.size() - 1, &error)) << error.toStdString();
        ASSERT_TRUE(file.open(QIODevice::ReadOnly));
        const QByteArray after = file.readAll();
        file.close();
        // Once with the new row in the last page, once in a new page.
        bool &tested = after.size() > before.size() ? newPageTested : fitTested;
        if (tested)
            continue;
        tested = true;

        std::vector<QByteArray> torn;
        for (int page = 0; page * 4096 < after.size(); ++page) {   // one page written, the rest not
            QByteArray mix = before.leftJustified(after.size(), '\0');
            mix.replace(page * 4096, 4096, after.mid(page * 4096, 4096));
            if (mix != after && mix != before.leftJustified(after.size(), '\0'))
                torn.push_back(mix);
        }
        for (int page = 0; page * 4096 < after.size(); ++page) {   // every page but one written
            QByteArray mix = after;
            mix.replace(page * 4096, 4096, before.leftJustified(after.size(), '\0').mid(page * 4096, 4096));
            if (mix != after)
                torn.push_back(mix);
        }
        torn.push_back(after.left(after.size() - 1000));   // a cut last page
        ASSERT_GE(torn.size(), 3u);
        for (const QByteArray &bytes : torn) {
            ASSERT_TRUE(file.open(QIODevice::WriteOnly | QIODevice::Truncate));
            file.write(bytes);
            file.close();
            ScoreDatabaseSink started(dir.path());
            started.resultsChanged(all);
            EXPECT_TRUE(started.lastError().isEmpty());
            EXPECT_EQ(exportTable(path, "成绩"), sinkReference(all, CountingResult::First));
            EXPECT_EQ(storedPassword(path), "plumtea");
        }
    }
    EXPECT_TRUE(fitTested && newPageTested);
}

} // namespace
