#include "result_journal.h"

#include "gbk.h"

#include <QFile>
#include <QTemporaryDir>
#include <gtest/gtest.h>

using namespace tavrin::server;

namespace {

ResultRecord sample(quint64 sequence) {
    ResultRecord r;
    r.sequence = sequence;
    r.number = "1001";
    r.name = gbk::fromUtf8("李明");
    r.className = "3\tB\\x"; // a tab and a backslash must not break the line
    r.secondsUsed = 300;
    r.right = 812;
    r.wrong = 9;
    r.textCharacters = 1200;
    r.contestSeconds = 600;
    r.peer = "127.0.0.1:50000";
    r.received = QDateTime(QDate(2026, 12, 15), QTime(19, 40, 1, 250), Qt::UTC);
    r.raw = QByteArray("\xA1\xA4\x00\n\xA1\xAC", 6);
    return r;
}

QByteArray readFile(const QString &path) {
    QFile f(path);
    return f.open(QIODevice::ReadOnly) ? f.readAll() : QByteArray();
}

TEST(ResultJournal, LineFormatIsExactAndReadsBack) {
    const ResultRecord r = sample(1);
    EXPECT_EQ(ResultJournal::formatLine(r),
              QByteArray("1\t2026-12-15T19:40:01.250Z\t127.0.0.1:50000\tok\t1001\t") + gbk::fromUtf8("李明") +
                  "\t3\\x09B\\x5Cx\t300\t812\t9\t1200\t600\ta1a4000aa1ac\t\t\n"); // typeable count unknown
    const auto back = ResultJournal::parseLine(ResultJournal::formatLine(r).chopped(1));
    ASSERT_TRUE(back.has_value());
    EXPECT_EQ(back->className, r.className);
    EXPECT_EQ(back->raw, r.raw);
    EXPECT_EQ(back->received, r.received);
    EXPECT_EQ(back->typeableCharacters, -1);
    EXPECT_DOUBLE_EQ(back->score, 80.3); // derived again on reading: 803 net over the contest's 600 s
}

// The score needs the text's typeable characters: kept in a last column that lines written
// before it do not have. Either line reads; a count that is no number makes the line damaged.
TEST(ResultJournal, TypeableCountIsKeptAndOlderLinesStillRead) {
    ResultRecord finished = sample(1);
    finished.right = 990;
    finished.wrong = 10;
    finished.secondsUsed = 400;
    finished.typeableCharacters = 1000; // 1,200 characters, 200 of them spaces: the text was done
    const QByteArray line = ResultJournal::formatLine(finished).chopped(1);
    EXPECT_TRUE(line.endsWith("\t\t1000")) << line.constData();
    const auto back = ResultJournal::parseLine(line);
    ASSERT_TRUE(back.has_value());
    EXPECT_EQ(back->typeableCharacters, 1000);
    EXPECT_DOUBLE_EQ(back->score, 147.0); // over the 400 s used

    const QByteArray older = line.left(line.lastIndexOf('\t'));
    const auto olderBack = ResultJournal::parseLine(older);
    ASSERT_TRUE(olderBack.has_value());
    EXPECT_EQ(olderBack->typeableCharacters, -1);
    EXPECT_DOUBLE_EQ(olderBack->score, 98.0); // 1,000 typed of 1,200 characters: over the contest's 600 s

    EXPECT_FALSE(ResultJournal::parseLine(older + "\tmany").has_value());
    EXPECT_FALSE(ResultJournal::parseLine(line + "\t1").has_value());
}

TEST(ResultJournal, ALineWrittenWithANulByteReadsWithoutIt) {
    ResultRecord r = sample(1);
    r.name = QByteArray("Ann\0Lee", 7);
    const QByteArray line = ResultJournal::formatLine(r);
    ASSERT_TRUE(line.contains("\tAnn\\x00Lee\t")); // as a journal from before the rule holds it
    const auto back = ResultJournal::parseLine(line.chopped(1));
    ASSERT_TRUE(back.has_value());
    EXPECT_EQ(back->name, "AnnLee");
    EXPECT_EQ(back->raw, r.raw);
}

TEST(ResultJournal, DamagedAndTornLinesAreSkippedAndTheNextAppendStartsAfresh) {
    QTemporaryDir dir;
    const QString path = dir.filePath("results.journal");
    {
        ResultJournal journal(path);
        QString error;
        ASSERT_TRUE(journal.append({sample(1)}, &error)) << error.toStdString();
    }
    const QByteArray header = readFile(path).left(readFile(path).indexOf('\n') + 1);
    EXPECT_TRUE(header.startsWith("# tavrin result journal 1"));
    // A damaged line, then a line torn by a crash before its line feed.
    QFile f(path);
    ASSERT_TRUE(f.open(QIODevice::Append));
    f.write("garbage line\n");
    f.write(ResultJournal::formatLine(sample(2)).left(20));
    f.close();

    ResultJournal journal(path);
    QString error;
    auto contents = journal.load(&error);
    ASSERT_TRUE(contents.has_value());
    ASSERT_EQ(contents->records.size(), 1u);
    EXPECT_EQ(contents->damagedLines, 2);

    ASSERT_TRUE(journal.append({sample(2)}, &error));
    contents = journal.load(&error);
    ASSERT_EQ(contents->records.size(), 2u);
    EXPECT_EQ(contents->records[1].sequence, 2u);
    EXPECT_EQ(contents->damagedLines, 2); // the torn line stays as it was, still skipped
    EXPECT_TRUE(readFile(path).endsWith(ResultJournal::formatLine(sample(2))));
}

TEST(ResultJournal, UnwritableFolderFailsWithAReason) {
    ResultJournal journal("/nonexistent-folder/results.journal");
    QString error;
    EXPECT_FALSE(journal.append({sample(1)}, &error));
    EXPECT_FALSE(error.isEmpty());
}

TEST(ResultJournal, MissingFileIsAnEmptyJournal) {
    QTemporaryDir dir;
    QString error;
    const auto contents = ResultJournal(dir.filePath("none")).load(&error);
    ASSERT_TRUE(contents.has_value());
    EXPECT_TRUE(contents->records.empty());
}

} // namespace
