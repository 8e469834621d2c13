// Importing contestants' local records (client.ini) into a running engine.
#include "engine_fixture.h"

#include "client_ini.h"
#include "local_records.h"
#include "result_journal.h"
#include "score_rule.h"

using namespace tavrin::server;
using Kind = ImportOutcome::Kind;

namespace {

// Each test writes client.ini files into the fixture's folder, hands their paths to
// importLocalRecords of the running engine, and compares the outcomes with the results the engine
// keeps and with the journal's lines. startServer has to come first, since the import goes through
// engine_ and takes the contest's length and text from it. Outcomes are checked by position, file
// after file, so the order of the paths and of the records in each file is part of what is
// expected.
class RecordImport : public EngineFixture {
protected:
    // A client.ini that saw `records` in this order: the last is the current one, the earlier
    // ones went to the history. With `ownParams` the file names its scrambler values itself.
    QString clientIni(const QString &name, const std::vector<wire::LocalRecord> &records,
                      const wire::ScrambleParams &params = {}, bool ownParams = false) {
        wire::IniFile ini;
        for (const wire::LocalRecord &record : records)
            wire::StoreLocalRecord(ini, record, params);
        // Without this block a file scrambled with unusual values gives no hint of them, which is
        // how the foreign file below is made.
        if (ownParams) {
            ini.setValue("Scramble", "Key", QByteArray::number(params.key));
            ini.setValue("Scramble", "Multiplier", QByteArray::number(params.multiplier));
            ini.setValue("Scramble", "Addend", QByteArray::number(params.addend));
        }
        const QString path = dir_.filePath(name);
        // EXPECT, because gtest's ASSERT macros return without a value and so cannot stand in a
        // function that returns a QString.
        EXPECT_TRUE(ini.save(path));
        return path;
    }

    // Reduced to kinds, a single comparison checks the number of outcomes, their order and what
    // became of each.
    static std::vector<Kind> kinds(const std::vector<ImportOutcome> &outcomes) {
        std::vector<Kind> all;
        for (const ImportOutcome &o : outcomes)
            all.push_back(o.kind);
        return all;
    }
};

// The counts are texts in the order right, wrong, seconds, whereas setScore takes seconds, right,
// wrong: Li is "812", "9", "300" here and {300, 812, 9} there.
const wire::LocalRecord kLi{"1001", "Li", "812", "9", "300"};
const wire::LocalRecord kWang{"1002", "Wang", "640", "0", "250"};
const wire::LocalRecord kZhao{"1003", "Zhao", "5", "7", "12"};

TEST_F(RecordImport, CurrentUserAndHistoryAreImportedMarkedAndNeverTwice) {
    const QByteArray text = sampleContestText();
    startServer(text, 300);
    const QString path = clientIni("client.ini", {kLi, kWang, kZhao});

    const auto outcomes = engine_->importLocalRecords({path});
    // ASSERT, since the lines below index into the outcomes. History comes before the current
    // user, so outcome 0 is Li, the oldest, and outcome 2 is Zhao.
    ASSERT_EQ(kinds(outcomes), (std::vector<Kind>{Kind::Imported, Kind::Imported, Kind::Imported}));
    EXPECT_EQ(outcomes[0].key, "Record1");
    EXPECT_EQ(outcomes[2].key, "CurrentUser");
    const auto &kept = engine_->results().all();
    ASSERT_EQ(kept.size(), 3u);
    wire::IniFile ini;
    ASSERT_TRUE(ini.load(path));
    // Listed oldest first like the outcomes, so that one index serves for stored, records,
    // outcomes and kept.
    const QByteArray stored[] = {*ini.value("History", "Record1"), *ini.value("History", "Record2"),
                                 *ini.value("Client", "CurrentUser")};
    const wire::LocalRecord records[] = {kLi, kWang, kZhao};
    for (size_t i = 0; i < kept.size(); ++i) {
        const ResultRecord &r = kept[i];
        EXPECT_EQ(outcomes[i].record.sequence, r.sequence);
        EXPECT_EQ(r.number, records[i].number);
        EXPECT_EQ(r.name, records[i].name);
        EXPECT_EQ(QByteArray::number(r.right), records[i].right);
        EXPECT_EQ(QByteArray::number(r.wrong), records[i].wrong);
        EXPECT_EQ(QByteArray::number(r.secondsUsed), records[i].seconds);
        EXPECT_TRUE(r.className.isEmpty());
        // A local record holds five fields and none of these: text size and contest length come
        // from the contest that is running at the import.
        EXPECT_EQ(r.textCharacters, text.size());
        EXPECT_EQ(r.contestSeconds, 300);
        EXPECT_EQ(r.typeableCharacters, typeableCharacters(text)); // the score knows when the text was done
        EXPECT_TRUE(r.isImported());
        EXPECT_EQ(r.peer, kImportedPeerPrefix + path);
        EXPECT_EQ(r.raw, stored[i]); // the stored value as it was found
        EXPECT_FALSE(r.unreadable);
        // The roster shows an imported contestant as submitted although no client connected under
        // that number.
        const RosterRow *shown = row(records[i].number);
        ASSERT_NE(shown, nullptr);
        EXPECT_EQ(shown->resultSequence, r.sequence);
        EXPECT_EQ(shown->state, ClientState::Submitted);
    }
    // 812 right less 9 wrong is 803 net; over 300 s, or 5 minutes, that makes 160.6.
    EXPECT_DOUBLE_EQ(kept[0].score, 160.6);
    // The journal says where each came from, in a field older readers already have.
    const QList<QByteArray> lines = journalLines();
    ASSERT_EQ(lines.size(), 3);
    // The empty field between name and seconds is the class.
    EXPECT_TRUE(lines[0].contains("\t" + kImportedPeerPrefix.toLatin1() + QFile::encodeName(path) + "\tok\t1001\tLi\t\t300\t812\t9\t"))
        << lines[0].constData();
    const auto reread = ResultJournal::parseLine(lines[0]);
    ASSERT_TRUE(reread.has_value());
    EXPECT_TRUE(reread->isImported());

    const auto again = engine_->importLocalRecords({path});
    EXPECT_EQ(kinds(again), (std::vector<Kind>{Kind::AlreadyPresent, Kind::AlreadyPresent, Kind::AlreadyPresent}));
    EXPECT_EQ(again[1].record.sequence, kept[1].sequence);
    EXPECT_EQ(journalLines().size(), 3);

    // The next lesson: the same computer's file, now with its next contestant, brings only that one.
    QString error;
    const auto archive = engine_->startNewContest(&error);
    ASSERT_TRUE(archive.has_value()) << error.toStdString();
    const wire::LocalRecord sun{"1004", "Sun", "100", "1", "60"};
    // Same name, same folder: this replaces the first file. Zhao has moved to the history and Sun
    // is the current user.
    const auto nextLesson = engine_->importLocalRecords({clientIni("client.ini", {kLi, kWang, kZhao, sun})});
    EXPECT_EQ(kinds(nextLesson),
              (std::vector<Kind>{Kind::AlreadyPresent, Kind::AlreadyPresent, Kind::AlreadyPresent, Kind::Imported}));
    EXPECT_EQ(nextLesson[1].archive, *archive);
    EXPECT_EQ(nextLesson[1].record.sequence, kept[1].sequence);
    // The new contest's journal holds Sun alone; the three found in the archive are not written
    // again.
    EXPECT_EQ(journalLines().size(), 1);
}

TEST_F(RecordImport, AResultKeptFromTheNetworkIsNotImportedAndALateReportIsNotKeptTwice) {
    startServer();
    Client *li = readyClient("1001", "Li");
    li->setScore({300, 812, 9});
    li->submit();
    // The network result must be kept before the import starts, or Li would be imported from the
    // file instead.
    ASSERT_TRUE(waitFor([&] { return !li->confirmation().isEmpty(); }));
    // The same record twice: in two files of the same computer, say.
    const QString first = clientIni("a.ini", {kLi, kWang});
    const QString second = clientIni("b.ini", {kWang});

    const auto outcomes = engine_->importLocalRecords({first, second});
    // Wang in b.ini is matched against the record that a.ini brought in during this same call.
    ASSERT_EQ(kinds(outcomes), (std::vector<Kind>{Kind::AlreadyPresent, Kind::Imported, Kind::AlreadyPresent}));
    EXPECT_EQ(outcomes[0].record.sequence, 1u);
    EXPECT_FALSE(outcomes[0].record.isImported());
    EXPECT_EQ(outcomes[2].record.sequence, outcomes[1].record.sequence);
    EXPECT_EQ(journalLines().size(), 2);

    // Wang's report, which the import stood in for, arrives after all: confirmed, kept once.
    Client *wang = readyClient("1002", "Wang");
    // The same figures as kWang, so that the report can be recognised as the imported result.
    wang->setScore({250, 640, 0});
    wang->submit();
    ASSERT_TRUE(waitFor([&] { return !wang->confirmation().isEmpty(); }));
    EXPECT_EQ(journalLines().size(), 2);
    EXPECT_EQ(engine_->results().all().size(), 2u);
}

TEST_F(RecordImport, UnreadableValuesAndFilesAreReportedAndTheRestIsImported) {
    startServer();
    wire::ScrambleParams other;
    other.key = 4242;
    other.multiplier = 777;
    wire::IniFile broken;
    broken.setValue("History", "Record1", wire::Scramble(wire::LocalRecord{"1004", "Q", "x", "1", "60"}.plain()));
    broken.setValue("History", "Record2", wire::Scramble(kWang.plain()));
    // 17 bytes: three control bytes, 13 of text and the literal's closing zero byte.
    broken.setValue("Client", "CurrentUser", QByteArray("\x01\x02\x03 not a record", 17));
    const QString brokenPath = dir_.filePath("broken.ini");
    ASSERT_TRUE(broken.save(brokenPath));
    const QString ownValues = clientIni("own.ini", {kZhao}, other, true);
    const QString foreign = clientIni("foreign.ini", {kLi}, other, false); // values the server does not know
    const QString empty = clientIni("empty.ini", {});

    const auto outcomes = engine_->importLocalRecords({brokenPath, dir_.filePath("missing.ini"), ownValues, foreign, empty});
    // Seven outcomes for five files: broken.ini gives three, its two unreadable values ahead of
    // the imported Record2, and the other files give one each.
    EXPECT_EQ(kinds(outcomes), (std::vector<Kind>{Kind::Unreadable, Kind::Unreadable, Kind::Imported, Kind::FileUnreadable,
                                                  Kind::Imported, Kind::Unreadable, Kind::NoRecords}));
    EXPECT_EQ(outcomes[0].key, "Record1");      // counts that are no numbers
    EXPECT_TRUE(outcomes[1].key.isEmpty());     // a value that is no record at all
    EXPECT_EQ(outcomes[2].record.number, "1002");
    EXPECT_EQ(outcomes[4].record.number, "1003"); // read with the file's own values
    // Wang and Zhao; unreadable values leave neither a result nor a journal line.
    ASSERT_EQ(engine_->results().all().size(), 2u);
    EXPECT_EQ(journalLines().size(), 2);
}

} // namespace
