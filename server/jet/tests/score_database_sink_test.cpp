/*
 * Feeds made-up results to a sink, then opens the pelund.dcd it leaves in a temporary folder and
 * checks the rows or the stored password. The sink is handed the whole journal at each change, not
 * just the new results, and the table is read back through mdb-export. Row 0 of an export is the
 * header, so results start at row 1. The password variable belongs to the whole process: a test
 * that sets it has to unset it again, or sinks in later tests would write under it.
 */
#include "gbk.h"
#include "jet_header.h"
#include "mdb_tools.h"
#include "score_database_sink.h"

#include <QDir>
#include <QFile>
#include <QTemporaryDir>
#include <gtest/gtest.h>

using namespace tavrin::jet;
using tavrin::server::ResultRecord;
using jettest::exportTable;

namespace {

ResultRecord record(quint64 sequence, const char *number, const char *name, int right,
                    int wrong, double score, const char *unit) {
    ResultRecord r;
    r.sequence = sequence;
    r.number = gbk::fromUtf8(number);
    r.name = gbk::fromUtf8(name);
    r.className = gbk::fromUtf8(unit);
    // Ties the time used to the sequence, so an exported row shows which result it came from:
    // sequence 3 gives 303.
    r.secondsUsed = 300 + int(sequence);
    r.right = right;
    r.wrong = wrong;
    r.textCharacters = 1200;
    r.contestSeconds = 600;
    // A result with nothing right and nothing wrong gets 0 here, as 0 / 0 would be NaN.
    r.accuracy = right + wrong ? double(right) / (right + wrong) : 0;
    r.score = score;
    return r;
}

// The two placeholder texts tell a file that cannot be opened from one whose header is not
// accepted, and neither can pass for the password a test expects.
QString storedPassword(const QString &path) {
    QFile f(path);
    if (!f.open(QIODevice::ReadOnly))
        return QStringLiteral("<missing>");
    bool ok = false;
    const QString password = readPassword(f.read(4096), &ok);
    return ok ? password : QStringLiteral("<not jet>");
}

TEST(AccuracyText, OneDecimalAtMostRoundedOnceFromTheCounts) {
    struct Case {
        int right, wrong;
        const char *expected;
    };
    // 9995 of 10000 is 99.95 %, which rounds up to 100.0 and is shown without its zero decimal. 0
    // of 0 has no ratio and has to read 0%.
    const Case cases[] = {
        {1410, 10, "99.3%"}, {1480, 5, "99.7%"}, {1, 0, "100%"}, {0, 1, "0%"}, {0, 0, "0%"},
        {9995, 5, "100%"},   {12345, 87655, "12.3%"},
        {158, 58, "73.1%"},  // 73.148 %: not 73.2 by way of 0.7315
        {100, 18, "84.7%"},  // 84.746 %: not 84.8 by way of 0.8475
        {1, 15, "6.3%"},     // 6.25 % exactly: halves go up
    };
    for (const Case &c : cases)
        EXPECT_EQ(accuracyText(c.right, c.wrong), QString::fromLatin1(c.expected)) << c.right << "/" << c.wrong;
}

TEST(ScoreDatabaseSink, WritesOneRowPerReadableResultBesideTheProgram) {
    qunsetenv("TAVRIN_PELUND_PASSWORD");
    QTemporaryDir dir;
    ScoreDatabaseSink sink(dir.path());
    std::vector<ResultRecord> all = {record(1, "1001", "李雷", 812, 9, 67.5, "三年级二班")};
    sink.resultsChanged(all);
    ResultRecord unreadable;
    unreadable.sequence = 2;
    unreadable.unreadable = true;
    unreadable.raw = "\x01\x02";
    all.push_back(unreadable);
    all.push_back(record(3, "007", "韩梅梅", 1000, 0, 100, ""));
    sink.resultsChanged(all);
    EXPECT_TRUE(sink.lastError().isEmpty()) << sink.lastError().toStdString();

    const QString path = dir.filePath("pelund.dcd");
    const auto rows = exportTable(path, "成绩");
    // The header and two results: the unreadable one in the middle takes no row and does not stop
    // the one after it.
    ASSERT_EQ(rows.size(), 3u);
    // 812 right of 821 is 98.904 %, shown as 98.9%, and 301 is 300 plus sequence 1.
    EXPECT_EQ(rows[1].join('|'), QString("1001|李雷|812|9|98.9%|301|600|1200|67.5|三年级二班"));
    // The number column is text, so 007 keeps its zeros; the empty unit leaves the closing
    // separator with nothing after it.
    EXPECT_EQ(rows[2].join('|'), QString("007|韩梅梅|1000|0|100%|303|600|1200|100|"));
    EXPECT_EQ(storedPassword(path), "plumtea");
}

TEST(ScoreDatabaseSink, FollowsAJournalThatWasReplaced) {
    QTemporaryDir dir;
    ScoreDatabaseSink sink(dir.path());
    ResultRecord unreadable;
    unreadable.sequence = 2;
    unreadable.unreadable = true;
    const auto names = [&] {
        QStringList shown;
        const auto rows = exportTable(dir.filePath("pelund.dcd"), "成绩");
        for (size_t i = 1; i < rows.size(); ++i)
            shown << rows[i][1];
        return shown;
    };
    sink.resultsChanged({record(1, "1", "甲", 1, 0, 1, ""), unreadable, record(3, "3", "乙", 2, 0, 2, "")});
    EXPECT_EQ(names(), QStringList({"甲", "乙"}));
    // The same beginning, then another result in place of the last one.
    sink.resultsChanged({record(1, "1", "甲", 1, 0, 1, ""), unreadable, record(4, "4", "丁", 2, 0, 2, "")});
    // Both journals have two readable results, so a sink that compared only counts would miss the
    // change and still show the old last name.
    EXPECT_EQ(names(), QStringList({"甲", "丁"}));
    // A journal shorter than the one before it must also drop the rows that are gone, not just add
    // its own.
    sink.resultsChanged({record(7, "9", "丙", 3, 0, 3, "")});
    EXPECT_EQ(names(), QStringList({"丙"}));
}

TEST(ScoreDatabaseSink, UsesThePasswordSettingOfTheScoreModule) {
    QTemporaryDir dir;
    const QString path = dir.filePath("pelund.dcd");
    qunsetenv("TAVRIN_PELUND_PASSWORD");
    {
        QFile ini(dir.filePath("pelund.ini"));
        ASSERT_TRUE(ini.open(QIODevice::WriteOnly));
        // The comma has to come through as part of the password; a reader that splits values at
        // commas, as QSettings does with INI files, would not return this as one string.
        ini.write("[Database]\nPassword=tea,leaf\n");
    }
    ScoreDatabaseSink sink(dir.path());
    sink.resultsChanged({record(1, "1", "甲", 1, 0, 1, "")});
    EXPECT_EQ(storedPassword(path), "tea,leaf");
    qputenv("TAVRIN_PELUND_PASSWORD", "fromenv");
    // The results are the same as before and only the environment differs, so the password alone
    // must cause a rewrite. It also shows that the variable wins over the ini file, which is still
    // there.
    sink.resultsChanged({record(1, "1", "甲", 1, 0, 1, "")});
    EXPECT_EQ(storedPassword(path), "fromenv");
    qunsetenv("TAVRIN_PELUND_PASSWORD");
}

TEST(ScoreDatabaseSink, RemovesTheTemporaryFilesACrashLeftWhenItIsMade) {
    QTemporaryDir dir;
    const QStringList leftovers = {".pelund.dcd.Ab12Cd", ".pelund.dcd.000000"};
    // A leftover has a leading dot, the database's name and six more characters. These miss that
    // form by having no leading dot, five characters at the end, a further suffix or another
    // database's name, and must stay.
    const QStringList others = {"pelund.dcd", ".pelund.dcd.short", ".pelund.dcd.Ab12Cd.x", ".other.dcd.Ab12Cd",
                                "pelund.dcd.Ab12Cd"};
    for (const QString &name : leftovers + others) {
        QFile f(dir.filePath(name));
        ASSERT_TRUE(f.open(QIODevice::WriteOnly));
        f.write("x");
    }
    // Making the sink is enough to clear the leftovers; no results are handed to it here.
    ScoreDatabaseSink sink(dir.path());
    for (const QString &name : leftovers)
        EXPECT_FALSE(QFile::exists(dir.filePath(name))) << name.toStdString();
    for (const QString &name : others)
        EXPECT_TRUE(QFile::exists(dir.filePath(name))) << name.toStdString();
}

TEST(ScoreDatabaseSink, KeepsTheLastGoodFileWhenAWriteFails) {
    QTemporaryDir dir;
    const QString path = dir.filePath("pelund.dcd");
    ScoreDatabaseSink sink(dir.path());
    sink.resultsChanged({record(1, "1", "甲", 1, 0, 1, "")});
    qputenv("TAVRIN_PELUND_PASSWORD", QByteArray(21, 'x'));   // longer than Jet allows
    sink.resultsChanged({record(1, "1", "甲", 1, 0, 1, ""), record(2, "2", "乙", 2, 0, 2, "")});
    qunsetenv("TAVRIN_PELUND_PASSWORD");
    EXPECT_FALSE(sink.lastError().isEmpty());
    // The header and the one result of the first write. Had the second write gone through there
    // would be three rows.
    EXPECT_EQ(exportTable(path, "成绩").size(), 2u);
}

// A number's retakes: the database holds the result that counts under the console's rule, asked
// at every change; a change of rule alone rewrites it. An archived contest's copy goes into its
// own folder under the password set beside the program.
TEST(ScoreDatabaseSink, HoldsOnlyTheResultThatCountsPerNumber) {
    qunsetenv("TAVRIN_PELUND_PASSWORD");
    QTemporaryDir dir;
    const auto shown = [&](const QString &folder) {
        QStringList rows;
        const auto table = exportTable(QDir(folder).filePath("pelund.dcd"), "成绩");
        for (size_t i = 1; i < table.size(); ++i)
            rows << table[i][0] + ":" + table[i][2];
        return rows;
    };
    tavrin::server::CountingResult rule = tavrin::server::CountingResult::First;
    // The lambda holds a reference to rule, so assigning the variable later changes what this same
    // sink is told at its next call.
    ScoreDatabaseSink sink(dir.path(), [&] { return rule; });
    const std::vector<ResultRecord> all = {record(1, "7", "甲", 100, 0, 100, ""), record(2, "8", "乙", 50, 0, 50, ""),
                                           record(3, "7", "甲", 300, 0, 300, ""), record(4, "7", "甲", 200, 0, 200, "")};
    struct Case {
        tavrin::server::CountingResult rule;
        QStringList rows; // number:right, in journal order
    };
    // Number 7 has scores 100, 300 and 200 at sequences 1, 3 and 4, and number 8 sits between them
    // at sequence 2. A row stands where its counting result stands in the journal, so 7 comes
    // first under First but after 8 under Last and Best. The return to First at the end shows that
    // a dropped result can come back, and leaves the folder in the state the last check of this
    // test relies on.
    const Case cases[] = {
        {tavrin::server::CountingResult::First, {"7:100", "8:50"}},
        {tavrin::server::CountingResult::Last, {"8:50", "7:200"}},
        {tavrin::server::CountingResult::Best, {"8:50", "7:300"}},
        {tavrin::server::CountingResult::First, {"7:100", "8:50"}},
    };
    for (const Case &c : cases) {
        rule = c.rule;
        sink.resultsChanged(all);
        EXPECT_EQ(shown(dir.path()), c.rows) << tavrin::server::countingResultKey(c.rule).toStdString();
    }

    {
        QFile ini(dir.filePath("pelund.ini"));
        ASSERT_TRUE(ini.open(QIODevice::WriteOnly));
        ini.write("[Database]\nPassword=oolong\n");
    }
    const QString archive = dir.filePath("archive");
    ASSERT_TRUE(QDir().mkpath(archive));
    QString error;
    // Uses Best while the sink's last write used First, so the two files must differ and a rebuild
    // that wrote into the wrong folder would be noticed.
    ASSERT_TRUE(rebuildScoreDatabase(dir.path(), all, tavrin::server::CountingResult::Best, &error, archive))
        << error.toStdString();
    EXPECT_EQ(shown(archive), QStringList({"8:50", "7:300"}));
    EXPECT_EQ(storedPassword(QDir(archive).filePath("pelund.dcd")), "oolong");
    EXPECT_EQ(shown(dir.path()), QStringList({"7:100", "8:50"})) << "the program's own database is left alone";
}

} // namespace
