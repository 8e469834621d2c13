// The fixed-width text file, byte for byte, and the module's fixed texts.
#include "jet_fixtures.h"
#include "pelund_texts.h"
#include "score_csv.h"
#include "score_query.h"
#include "text_export.h"

#include "gbk.h"

#include <gtest/gtest.h>

#include <QDir>
#include <QFile>
#include <QProcess>
#include <QTemporaryDir>

using namespace pelund;
using namespace pelund::test;

namespace {

// Checks the module's fixed texts, the fixed-width text export, the file writing behind it and the
// CSV form of the scores. Tables come from a Jet sample through openScoreQuery or are filled by
// hand for values the samples lack, and then go to a formatter that returns bytes or an error. The
// text export counts GBK bytes, not characters, so expected rows are written as UTF-8 literals and
// converted here behind the header and its empty line. Comparisons are on bytes, since a decoded
// string could hide a wrong one.
QByteArray gbkLines(std::initializer_list<const char *> utf8Lines) {
    QByteArray out = texts::textExportHeader() + "\r\n";
    for (const char *line : utf8Lines)
        out += gbk::fromUtf8(line);
    return out;
}

TEST(PelundTexts, AreByteExactGbk) {
    // Hex keeps the expected bytes independent of this source file's encoding and of the gbk
    // converter used in the other tests, and a mismatch prints readably.
    const std::pair<QByteArray, const char *> cases[] = {
        {texts::databaseWarning(), "beafb8e63a0d0da1a1a1a1b3c9bca8cafdbeddbfe2b3f6b4edbbf2d5dfb1bbcbf0bbb5a3acb3ccd0f2b4a6c0edcaa7d0a7a3a1a1a12020200d"},
        {texts::databaseWarningCaption(), "b4f2bfaab3c9bca8cafdbeddbfe2b3f6b4ed"},
        {texts::saveWarning(), "beafb8e63a0d0da1a1a1a1c7ebd7a2d2e22ccec4bcfeceb4d7f7b1a3b4e621202020"},
        {texts::saveWarningCaption(), "b1a3b4e6cec4bcfecaa7b0dc"},
        {texts::textExportHeader(), "a1a1b1e0a1a1bac52020202020d3c3bba7d0d5c3fb202020d5fdc8b7d7d6202020b4edcef3d7d6202020d5fdc8b7c2ca202020d7dcd7d6cafd202020bac4cab1202020d7dccab1bce4202020b7d6a1a1cafd0d0a"},
    };
    for (const auto &[bytes, hex] : cases)
        EXPECT_EQ(bytes.toHex().toStdString(), hex);
    // The size includes the header's own line end, 0d0a. The further line end that the export adds
    // after it therefore makes an empty line.
    EXPECT_EQ(texts::textExportHeader().size(), 84);
}

TEST(TextExport, SampleByScoreByteForByte) {
    const auto query = openScoreQuery({fixturePath("sample_scores.mdb"), "plumtea"}, ScoreOrder::ByScore);
    // Fatal, because the table is dereferenced next and is null when the sample did not open.
    ASSERT_TRUE(query.table);
    const TextExport text = formatTextExport(*query.table);
    ASSERT_TRUE(text.error.isEmpty());
    // Values are padded on the left to their slot with three spaces between slots. The name slot
    // has 10 bytes, so 何静 with 4 bytes gets 6 spaces of padding, 9 with the separator. The time
    // slot has only 4, so 07:35 pushes the rest of its row one byte to the right. The row of 林小雨
    // has no time and keeps the plain 4 spaces.
    EXPECT_EQ(text.content.toHex().toStdString(),
              gbkLines({
                  "       1         何静     1700        0     100%     1700   07:35      600      100\r\n\r\n",
                  "       8         孙悦     1410       10    99.3%     1420   10:00      600       90\r\n\r\n",
                  "       4         胡蝶     1410       10    99.3%     1420   10:00      600       90\r\n\r\n",
                  "      30         马超     1190       31    97.5%     1221   10:00      600     72.5\r\n\r\n",
                  "      15       林小雨      640                                        600     41.5\r\n\r\n",
                  "     200         高远        0        0       0%        0   00:10      600        0\r\n\r\n",
              }).toHex().toStdString());
}

TEST(TextExport, EmptyTableIsTheHeaderAndOneEmptyLine) {
    const auto query = openScoreQuery({fixturePath("sample_empty.mdb"), "plumtea"}, ScoreOrder::ByNumber);
    ASSERT_TRUE(query.table);
    // A table without records is no error: the header's own line end and one more are the whole
    // file.
    EXPECT_EQ(formatTextExport(*query.table).content, texts::textExportHeader() + "\r\n");
}

TEST(TextExport, LongValuesPushRightAndUndecodableBytesPassUnchanged) {
    ScoreTable table;
    table.present.fill(true);
    const QByteArray name = gbk::fromUtf8("欧阳长名字人") + "\xff\x80"; // 14 bytes, the last two not GBK
    // The name takes 14 bytes, 6 characters of 2 bytes each and 2 loose ones, against a slot of
    // 10. It must be neither cut nor repaired.
    ScoreFields row;
    row[Number] = "123456789"; // wider than its 8-byte slot
    row[Name] = name;
    row[Score] = "99";
    table.appendRow(row);
    // Skips the header and the 2 bytes of the empty line after it, which leaves the single record.
    const QByteArray line = formatTextExport(table).content.mid(texts::textExportHeader().size() + 2);
    // The two long values stand at full length, followed directly by the usual three spaces.
    // Fields that were never set fill their slots with spaces: 6 bytes each, 4 for the time. The
    // last part is the separator plus 99 padded to 6 bytes.
    EXPECT_EQ(line, QByteArray("123456789   ") + gbk::fromUtf8("欧阳长名字人") + "\xff\x80" + "   " +
                        QByteArray(6, ' ') + "   " + QByteArray(6, ' ') + "   " + QByteArray(6, ' ') + "   " +
                        QByteArray(6, ' ') + "   " + QByteArray(4, ' ') + "   " + QByteArray(6, ' ') +
                        "       99\r\n\r\n");
}

TEST(TextExport, MissingColumnIsAnErrorAndNoContent) {
    ScoreTable table;
    table.present.fill(true);
    // The error comes from the column flags alone, since this table has no records. A missing
    // column is therefore reported even when there would be nothing to print in it.
    table.present[Accuracy] = false;
    const TextExport text = formatTextExport(table);
    EXPECT_EQ(text.error, texts::missingColumn("正确率"));
    EXPECT_TRUE(text.content.isEmpty());
    table.present[Accuracy] = true;
    table.present[Organisation] = false; // not written, not needed
    EXPECT_TRUE(formatTextExport(table).error.isEmpty());
}

TEST(TextExport, TargetAlwaysGetsTxtAppended) {
    // An extension already typed is not looked at, so the file written can have a different name
    // from the one chosen in the dialog.
    EXPECT_EQ(textExportTarget("/tmp/scores"), "/tmp/scores.txt");
    EXPECT_EQ(textExportTarget("/tmp/scores.txt"), "/tmp/scores.txt.txt");
}

TEST(TextExport, WriteReplacesWholeFileAndAFailedWriteKeepsTheOldOne) {
    QTemporaryDir dir;
    const QString path = dir.filePath("scores.txt");
    ASSERT_TRUE(writeFileReplacing(path, "first version, longer"));
    // Shorter than the first text, so bytes left over from the old content would show in the
    // comparison.
    ASSERT_TRUE(writeFileReplacing(path, "second"));
    EXPECT_EQ(readFile(path), "second");
    // Missing folders are not created; the write just fails.
    EXPECT_FALSE(writeFileReplacing(dir.filePath("no/such/folder/x.txt"), "x"));

    // An immutable folder refuses the temporary file even to root.
    if (QProcess::execute("chattr", {"+i", dir.path()}) != 0)
        GTEST_SKIP() << "chattr unavailable";
    // The flag stops new entries in the folder but not writing into a file already there. A write
    // in place would succeed here, so the failure shows that the new content goes through another
    // file first.
    const bool written = writeFileReplacing(path, "third");
    // Cleared before anything is checked, since the temporary folder cannot be deleted while it is
    // immutable.
    QProcess::execute("chattr", {"-i", dir.path()});
    EXPECT_FALSE(written);
    EXPECT_EQ(readFile(path), "second");
}

TEST(ScoreCsv, QuotesOnlyWhereNeeded) {
    ScoreTable table;
    table.present.fill(true);
    const QByteArray name = gbk::fromUtf8("张,三");
    ScoreFields row;
    row[Number] = "1";
    row[Name] = name;
    row[Organisation] = "say \"hi\"";
    table.appendRow(row);
    const QByteArray csv = formatScoreCsv(table);
    // The comma puts the name in quotes, and quotes inside a value are doubled. The eight commas
    // after the name enclose seven empty fields, which stay unquoted. The name went in as GBK and
    // comes out as UTF-8.
    EXPECT_TRUE(csv.endsWith("1,\"张,三\",,,,,,,,\"say \"\"hi\"\"\"\n")) << csv.toStdString();
}

TEST(ScoreCsv, ComesInPiecesOfWholeRowsThatMakeTheWholeCsv) {
    ScoreTable table;
    table.present.fill(true);
    const QByteArray name = gbk::fromUtf8("欧阳长名") + "\xB3"; // ends in a lead byte without its trail
    // Enough records that the CSV does not fit into one piece; the check on the number of pieces
    // below depends on it.
    for (int i = 0; i < 5000; ++i) {
        const QByteArray number = QByteArray::number(i);
        ScoreFields row;
        row[Number] = number;
        row[Name] = name;
        table.appendRow(row);
    }
    QByteArrayList pieces;
    EXPECT_TRUE(writeScoreCsv(table, [&](QByteArrayView piece) {
        pieces += piece.toByteArray();
        return true;
    }));
    ASSERT_GT(pieces.size(), 1);
    for (const QByteArray &piece : pieces)
        EXPECT_TRUE(piece.endsWith('\n'));
    const QByteArray whole = pieces.join();
    EXPECT_EQ(whole, formatScoreCsv(table));
    // The expected name is decoded by itself, so the lone lead byte at its end must not swallow
    // the comma that follows it in the row.
    const QByteArray line = "4999," + gbk::toDisplay(name).toUtf8() + ",,,,,,,,\n";
    EXPECT_TRUE(whole.endsWith(line)) << whole.right(40).toStdString();
    // 5000 records and the title line.
    EXPECT_EQ(whole.count('\n'), 5001);

    int calls = 0;
    // The callback's result decides whether writing goes on: the first piece is accepted, the
    // second refused, and the refusal comes back as false.
    EXPECT_FALSE(writeScoreCsv(table, [&](QByteArrayView) { return ++calls < 2; }));
    EXPECT_EQ(calls, 2); // nothing more after a refused piece
}

} // namespace
