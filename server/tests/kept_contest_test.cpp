// A contest kept across restarts, archived when the next one begins, retakes in one contest, and
// what the console asks before it closes.
#include "engine_fixture.h"

#include "client_ini.h"
#include "closing_question.h"
#include "contest_archive.h"
#include "csv_export.h"
#include "gbk.h"
#include "kept_contest.h"
#include "result_journal.h"
#include "score_rule.h"

#include <QDir>

using namespace tavrin::server;
using tavrin::sim::Score;

namespace {

// The row without a number stands between the two identified ones, so a reader of the written file
// must get two rows from three, and roster[1] there is the third row given here. The rows also
// differ in lock, hints and result, so a value carried over from one row to the next would show.
KeptContest sampleKeptContest() {
    KeptContest kept;
    kept.settings.edition = Edition::Chinese;
    // GBK bytes mixed with spaces and a backslash, which must come back unchanged. The Chinese
    // characters also serve the damaged-file test, where changing only the edition to english
    // makes this same text unacceptable.
    kept.settings.text = gbk::fromUtf8("春眠不觉晓，处处闻啼鸟。 A b\\c");
    kept.settings.textSource = QStringLiteral("第三课.txt");
    kept.settings.contestSeconds = 180;
    kept.settings.inputMethod = gbk::fromUtf8("五笔");
    kept.settings.counting = CountingResult::Best;
    kept.started = QDateTime(QDate(2026, 12, 16), QTime(1, 30), Qt::UTC);
    RosterRow typing;
    typing.number = "1001";
    // The tab, the backslash followed by x and the space at the end are what a line-based file
    // easily spoils: a raw backslash can be taken for an escape, and trimming would lose the last
    // space.
    typing.name = gbk::fromUtf8("李明") + "\t\\x" + QByteArray(" end ", 5);
    typing.className = gbk::fromUtf8("三班");
    typing.address = "10.0.0.7";
    typing.progress = ClientState::Typing;
    typing.locked = true;
    typing.hints = true;
    RosterRow submitted;
    // Numbers are bytes, not integers: the leading zeros must survive, or the contestant would not
    // be matched to this row again.
    submitted.number = "007";
    submitted.name = "Wang";
    submitted.progress = ClientState::Submitted;
    submitted.resultSequence = 3;
    RosterRow anonymous; // connected, never identified: not kept
    kept.roster = {typing, anonymous, submitted};
    return kept;
}

TEST(KeptContest, ReadsBackWhatWasWrittenByteForByte) {
    QTemporaryDir dir;
    const QString path = keptContestPath(dir.filePath("results.journal"));
    EXPECT_EQ(path, dir.filePath("results.journal.contest"));
    QString error;
    // Checked before anything is written: a missing file and a damaged one both give no contest,
    // and only the error text tells them apart, so here it must stay empty.
    EXPECT_FALSE(readKeptContest(path, &error).has_value());
    EXPECT_TRUE(error.isEmpty()) << "no file is no contest, not an error";

    const KeptContest kept = sampleKeptContest();
    ASSERT_TRUE(writeKeptContest(path, kept, &error)) << error.toStdString();
    const auto back = readKeptContest(path, &error);
    ASSERT_TRUE(back.has_value()) << error.toStdString();
    EXPECT_EQ(back->settings.edition, Edition::Chinese);
    EXPECT_EQ(back->settings.text, kept.settings.text);
    EXPECT_EQ(back->settings.textSource, kept.settings.textSource);
    EXPECT_EQ(back->settings.contestSeconds, 180);
    EXPECT_EQ(back->settings.inputMethod, kept.settings.inputMethod);
    EXPECT_EQ(back->settings.counting, CountingResult::Best);
    EXPECT_EQ(back->started, kept.started);
    // An ASSERT, because the lines below index roster[0] and roster[1]; going on with a shorter
    // roster would read past its end.
    ASSERT_EQ(back->roster.size(), 2u);
    const RosterRow &first = back->roster[0];
    EXPECT_EQ(first.number, "1001");
    EXPECT_EQ(first.name, kept.roster[0].name);
    EXPECT_EQ(first.className, kept.roster[0].className);
    EXPECT_EQ(first.address, "10.0.0.7");
    EXPECT_EQ(first.progress, ClientState::Typing);
    EXPECT_TRUE(first.locked);
    EXPECT_TRUE(first.hints);
    EXPECT_FALSE(first.resultSequence.has_value());
    EXPECT_EQ(back->roster[1].number, "007");
    EXPECT_EQ(back->roster[1].progress, ClientState::Submitted);
    EXPECT_EQ(back->roster[1].resultSequence, std::optional<quint64>(3));
}

// Takes a file known to read, spoils one value at a time and expects the reader to give no contest
// and an error with both the path and the section and key at fault.
TEST(KeptContest, ADamagedFileIsRefusedNamingWhatDoesNotRead) {
    QTemporaryDir dir;
    const QString path = dir.filePath("j.contest");
    QString error;
    ASSERT_TRUE(writeKeptContest(path, sampleKeptContest(), &error));
    wire::IniFile good;
    ASSERT_TRUE(good.load(path));
    struct Case {
        QByteArray section, key, value;
        const char *named; // what the error names
    };
    // Sections count the rows that were kept, so Row2 is the submitted contestant although he was
    // third in the sample. Result 0 is refused because sequences count from 1. With Rows raised to
    // 3 the reader looks for a Row3 that was not written, and names the first key it misses there.
    const Case cases[] = {
        {"Contest", "Seconds", "0", "[Contest] Seconds"},
        {"Contest", "Seconds", "ten", "[Contest] Seconds"},
        {"Contest", "Edition", "klingon", "[Contest] Edition"},
        {"Contest", "Counting", "median", "[Contest] Counting"},
        {"Contest", "Started", "yesterday", "[Contest] Started"},
        {"Contest", "Text", "", "[Contest] Text"},
        {"Contest", "Text", "a\x01" "b", "[Contest] Text"},
        {"Contest", "Edition", "english", "[Contest] Text"}, // the text is Chinese
        {"Row1", "Progress", "flying", "[Row1] Progress"},
        {"Row2", "Locked", "2", "[Row2] Locked"},
        {"Row2", "Result", "0", "[Row2] Result"},
        {"Roster", "Rows", "3", "[Row3] Number"}, // a third row is missing
    };
    for (const Case &c : cases) {
        // Each case begins from a fresh copy of the good file; damage left from the case before
        // would be reported in place of the one under test.
        wire::IniFile damaged = good;
        damaged.setValue(c.section, c.key, c.value);
        ASSERT_TRUE(damaged.save(path));
        EXPECT_FALSE(readKeptContest(path, &error).has_value()) << c.key.constData() << "=" << c.value.constData();
        EXPECT_TRUE(error.contains(path)) << error.toStdString();
        EXPECT_TRUE(error.contains(QString::fromLatin1(c.named))) << error.toStdString();
    }
}

// The name is the local start time, without a colon between hours and minutes, then the source
// without its extension. Characters that file systems reserve become underscores, leading dots go,
// and a long name is cut, here from 100 characters to 60. When only dots were there, a fixed word
// stands in, so the time is not left alone.
TEST(ContestArchive, FolderNamesAreTheStartAndTheTextsNameSafeForAnyFileSystem) {
    const QDateTime started(QDate(2026, 12, 16), QTime(9, 30), Qt::LocalTime);
    const std::pair<QString, QString> cases[] = {
        {"lesson3.txt", "2026-12-16 0930 lesson3"},
        {"第三课.txt", "2026-12-16 0930 第三课"},
        {"a:b*c?d\"e<f>g|h\\i.txt", "2026-12-16 0930 a_b_c_d_e_f_g_h_i"},
        {"..hidden.txt", "2026-12-16 0930 hidden"},
        {"...", "2026-12-16 0930 比赛"},
        {"", "2026-12-16 0930 比赛"},
        {kSampleTextSource, "2026-12-16 0930 " + kSampleTextSource},
        {QString(100, QLatin1Char('x')) + ".txt", "2026-12-16 0930 " + QString(60, QLatin1Char('x'))},
    };
    for (const auto &[source, expected] : cases)
        EXPECT_EQ(archiveFolderName(started, source), expected) << source.toStdString();
}

// Sequences 1 and 2 of one number with 100 and 200 right: First picks the first result, Best and
// Last the second. The score rule is applied last, once the counts and times it can draw on are
// set.
std::vector<ResultRecord> twoResultsOfOneNumber() {
    std::vector<ResultRecord> all(2);
    for (size_t i = 0; i < all.size(); ++i) {
        all[i].sequence = i + 1;
        all[i].number = "7";
        all[i].name = "Ann";
        all[i].secondsUsed = 60;
        all[i].contestSeconds = 60;
        all[i].right = 100 * int(i + 1);
        all[i].received = QDateTime::currentDateTimeUtc();
        applyScoreRule(all[i]);
    }
    return all;
}

// The stages share one journal and run from failure to success. Each failed attempt must leave the
// journal where it was, or the next stage would have nothing to archive.
TEST(ContestArchive, MovesTheJournalLastAndLeavesEverythingInPlaceWhenItCannot) {
    QTemporaryDir dir;
    const QString journal = dir.filePath("results.journal");
    const auto results = twoResultsOfOneNumber();
    QString error;
    {
        // The block ends the writer before any attempt to move the journal it wrote.
        ResultJournal writer(journal);
        ASSERT_TRUE(writer.append(results, &error));
    }
    ASSERT_TRUE(writeKeptContest(keptContestPath(journal), sampleKeptContest(), &error));
    ContestToArchive contest;
    contest.journalPath = journal;
    contest.keptContestPath = keptContestPath(journal);
    contest.started = QDateTime(QDate(2026, 12, 16), QTime(9, 30), Qt::LocalTime);
    contest.textSource = "lesson3.txt";
    // Handed over as a pointer, so the vector must outlive each archiveContest call that uses this
    // struct.
    contest.results = &results;
    contest.counting = CountingResult::Last;
    std::vector<QString> databaseFolders;
    contest.writeScoreDatabase = [&](const QString &folder, const std::vector<ResultRecord> &all, CountingResult rule,
                                     QString *) {
        databaseFolders.push_back(folder);
        EXPECT_EQ(all.size(), 2u);
        EXPECT_EQ(rule, CountingResult::Last);
        return true;
    };

    // A file where the archive folder belongs: nothing can go, nothing moves.
    QFile blocker(archiveRoot(journal));
    // Opening for writing creates an empty file under the name the archive folder needs, so no
    // folder can be made there. It is removed again below, since the later stages need that path.
    ASSERT_TRUE(blocker.open(QIODevice::WriteOnly));
    blocker.close();
    EXPECT_FALSE(archiveContest(contest, &error).has_value());
    EXPECT_FALSE(error.isEmpty());
    EXPECT_TRUE(QFile::exists(journal));
    ASSERT_TRUE(QFile::remove(archiveRoot(journal)));

    // A database that cannot be written: the new folder goes again, the journal stays.
    contest.writeScoreDatabase = [](const QString &, const std::vector<ResultRecord> &, CountingResult, QString *why) {
        *why = QStringLiteral("disk full");
        return false;
    };
    EXPECT_FALSE(archiveContest(contest, &error).has_value());
    EXPECT_EQ(error, QStringLiteral("disk full"));
    EXPECT_TRUE(QFile::exists(journal));
    EXPECT_TRUE(archivedContests(journal).isEmpty());
    // The archive root itself may remain after the failure; what must be gone is the contest's own
    // folder inside it.
    EXPECT_TRUE(QDir(archiveRoot(journal)).entryList(QDir::Dirs | QDir::NoDotAndDotDot).isEmpty());

    // A server killed while archiving, before the journal moved: that folder is no archive, and
    // the contest's next archive takes its place.
    const QString cutShort = QDir(archiveRoot(journal)).filePath("2026-12-16 0930 lesson3");
    // Imitates the leftover of an interrupted archive: the folder has the final name and a CSV but
    // no journal. As the journal moves last, its absence marks the folder as unfinished, and
    // archivedContests must not list it.
    ASSERT_TRUE(QDir().mkpath(cutShort));
    ASSERT_TRUE(exportResultsCsv(results, QDir(cutShort).filePath(kArchivedCsvName), &error, CountingResult::Last));
    EXPECT_TRUE(archivedContests(journal).isEmpty());

    contest.writeScoreDatabase = [&](const QString &folder, const std::vector<ResultRecord> &, CountingResult, QString *) {
        databaseFolders.push_back(folder);
        return true;
    };
    const auto folder = archiveContest(contest, &error);
    ASSERT_TRUE(folder.has_value()) << error.toStdString();
    // No " (2)" at the end: the unfinished folder did not count as taken, and its name was used
    // again.
    EXPECT_EQ(*folder, QDir(archiveRoot(journal)).filePath("2026-12-16 0930 lesson3"));
    // Exactly one entry also shows that the first attempt, stopped by the blocking file, did not
    // get as far as the database: its callback would have added a folder to this same list.
    EXPECT_EQ(databaseFolders, std::vector<QString>{*folder});
    EXPECT_FALSE(QFile::exists(journal));
    const auto archived = ResultJournal(QDir(*folder).filePath("results.journal")).load(&error);
    ASSERT_TRUE(archived.has_value());
    EXPECT_EQ(archived->records.size(), 2u);
    EXPECT_TRUE(QFile::exists(keptContestPath(journal))) << "the kept settings are copied, the next contest keeps them";
    EXPECT_TRUE(readKeptContest(QDir(*folder).filePath("results.journal.contest"), &error).has_value());
    QFile csv(QDir(*folder).filePath(kArchivedCsvName));
    ASSERT_TRUE(csv.open(QIODevice::ReadOnly));
    EXPECT_EQ(csv.readAll(), resultsCsv(results, CountingResult::Last));

    // The same start and text again: a folder of its own beside the first.
    ResultJournal(journal).append(results, &error);
    const auto second = archiveContest(contest, &error);
    ASSERT_TRUE(second.has_value()) << error.toStdString();
    // Now the folder of that name holds a journal and is a finished archive, so it must not be
    // replaced. The list then gives the later archive first.
    EXPECT_EQ(*second, *folder + " (2)");
    EXPECT_EQ(archivedContests(journal), QStringList({*second, *folder}));
}

TEST(ResultsCsv, MarksANumbersResultsWithTheirAttemptAndWhetherItCounts) {
    const auto results = twoResultsOfOneNumber();
    // Rows end in CR LF, so splitting at LF leaves a CR on each piece, and the break after the
    // last row yields an empty fourth piece.
    const QList<QByteArray> lines = resultsCsv(results, CountingResult::Best).split('\n');
    ASSERT_EQ(lines.size(), 4); // title, two rows, nothing after the last line break
    EXPECT_TRUE(lines[0].endsWith(gbk::fromUtf8(",说明,重考\r")));
    EXPECT_TRUE(lines[1].endsWith(gbk::fromUtf8(",第1次交卷（共2次），不计入\r"))) << lines[1].constData();
    EXPECT_TRUE(lines[2].endsWith(gbk::fromUtf8(",第2次交卷（共2次），计入\r"))) << lines[2].constData();
    const QList<QByteArray> single = resultsCsv({results[0]}).split('\n');
    EXPECT_TRUE(single[1].endsWith(",\r")) << "a number's only result has no mark";
}

TEST(ResultsCsv, AnExportThatCannotBeWrittenSaysWhichFileAndWhy) {
    QTemporaryDir dir;
    // The folder "gone" is not created, so the file cannot be opened. The reason comes after the
    // path and its wording depends on the system, so the test asks only that there is one.
    const QString path = dir.filePath(QStringLiteral("gone/成绩.csv"));
    QString error;
    EXPECT_FALSE(exportResultsCsv(twoResultsOfOneNumber(), path, &error));
    const QString which = QStringLiteral("无法写入 %1：").arg(path);
    EXPECT_TRUE(error.startsWith(which) && error.size() > which.size()) << error.toStdString();
}

TEST(ClosingQuestion, TellsWhatIsStillGoingOnOrNothing) {
    // Each count has its own clause, which drops out at zero: 3 and 1 give both clauses, 3 and 0
    // only the contestants online, 0 and 2 only the unconfirmed results.
    const std::tuple<int, int, const char *> cases[] = {
        {0, 0, ""},
        {3, 1, "还有 3 名考生在线，1 份成绩尚未确认，确定关闭？"},
        {3, 0, "还有 3 名考生在线，确定关闭？"},
        {0, 2, "还有 2 份成绩尚未确认，确定关闭？"},
    };
    for (const auto &[online, unconfirmed, question] : cases)
        EXPECT_EQ(closingQuestion(online, unconfirmed), QString::fromUtf8(question)) << online << " " << unconfirmed;
}

// Counts how often it is told.
class TellingSink : public ResultSink {
public:
    // Keeps the number of results at each call, so the length of seen is the number of calls.
    void resultsChanged(const std::vector<ResultRecord> &all) override { seen.push_back(all.size()); }
    std::vector<size_t> seen;
};

class KeptContestEngine : public EngineFixture {
protected:
    // Runs before the test body, so the path is already set when a test starts its server.
    void SetUp() override { keptContestPath_ = keptContestPath(journalPath()); }

    // Plays one contestant from login to departure and returns only when the row is offline, so a
    // second call with the same number is a retake on that row and not a second connection beside
    // the first. The checks are EXPECTs because an ASSERT cannot be used in a function that
    // returns a value.
    Client *submitted(const QByteArray &number, const QByteArray &name, const Score &score) {
        Client *client = readyClient(number, name);
        client->setScore(score);
        client->submit();
        EXPECT_TRUE(waitFor([&] { return !client->confirmation().isEmpty(); })) << number.constData();
        // The client leaves once confirmed; a retake then comes back to the same row.
        EXPECT_TRUE(waitFor([&] { return row(number) && !row(number)->online; })) << number.constData();
        return client;
    }

    // The engine as tavrin-server makes it after a restart: the kept contest reopened.
    void reopenServer() {
        ASSERT_NO_FATAL_FAILURE(reopenKeptContest());
        QString error;
        events_.clear();
        // Connected to the reopened engine before start(), so that lines it emits while starting
        // are caught too.
        QObject::connect(engine_.get(), &Engine::event, [this](const QString &line) { events_ << line; });
        ASSERT_TRUE(engine_->start(&error)) << error.toStdString();
    }

    QStringList events_;
};

TEST_F(KeptContestEngine, ARestartReopensTheContestWithItsSettingsRosterAndResults) {
    const QByteArray text = "Spring is here and the birds sing.";
    startServer(text, 180);
    // Changes one field in a copy of the current settings, so the text and the 180 seconds stay as
    // startServer set them.
    ContestSettings settings = engine_->settings();
    settings.counting = CountingResult::Last;
    engine_->setSettings(settings);
    const QDateTime started = engine_->started();
    submitted("1001", "Li", {100, 30, 2});
    Client *locked = readyClient("1002", "Wang");
    engine_->sendCommand(TeacherCommand::Lock, {row("1002")->id});
    ASSERT_TRUE(waitFor([&] { return row("1002")->locked; }));
    Q_UNUSED(locked);

    reopenServer();
    EXPECT_TRUE(engine_->reopened());
    EXPECT_EQ(engine_->started(), started.toUTC());
    EXPECT_EQ(engine_->settings().text, text);
    EXPECT_EQ(engine_->settings().contestSeconds, 180);
    EXPECT_EQ(engine_->settings().counting, CountingResult::Last);
    EXPECT_EQ(engine_->results().all().size(), 1u);
    ASSERT_EQ(engine_->roster().rows().size(), 2u);
    EXPECT_EQ(row("1001")->state, ClientState::Submitted);
    // The row carries only a sequence number; the counts come from the result it points to. The 30
    // is the second number of Li's score above.
    EXPECT_EQ(engine_->resultFor(*row("1001")->resultSequence)->right, 30);
    // Wang had not submitted and his connection ended with the old server, so he is Gone, but the
    // teacher's lock stays on his row.
    EXPECT_EQ(row("1002")->state, ClientState::Gone);
    EXPECT_TRUE(row("1002")->locked);
    EXPECT_TRUE(events_.filter(QStringLiteral("重新打开")).size() == 1) << events_.join('\n').toStdString();

    // Wang comes back to his row and is locked again; he is not a new contestant.
    RawControl wang(engine_->controlPort());
    ASSERT_TRUE(wang.identify("1002", "Wang"));
    // The lock must be the first message after he identifies himself, without the teacher sending
    // it again.
    EXPECT_EQ(wang.next(), wire::BuildFrame(wire::LockClient, {}));
    EXPECT_EQ(engine_->roster().rows().size(), 2u);
}

// Results are numbered as they arrive: Ann 1 with 100 right, Bob 2 with 50, Ann 3 with 300, Ann 4
// with 200. First, Best and Last therefore pick 1, 3 and 4, a different result for each rule, so
// no two rules can be confused.
TEST_F(KeptContestEngine, RetakesAreKeptFlaggedAndCountAsTheTeacherChooses) {
    startServer();
    TellingSink sink;
    engine_->addSink(&sink);
    submitted("7", "Ann", {60, 100, 0});
    submitted("8", "Bob", {60, 50, 0});
    submitted("7", "Ann", {60, 300, 0});
    submitted("7", "Ann", {60, 200, 0});
    const auto &all = engine_->results().all();
    ASSERT_EQ(all.size(), 4u);
    EXPECT_EQ(journalLines().size(), 4);
    EXPECT_EQ(row("7")->resultSequence, std::optional<quint64>(4)) << "one row, its latest result";
    struct Case {
        CountingResult rule;
        quint64 counting; // Ann's result that counts
    };
    for (const Case &c : {Case{CountingResult::First, 1}, Case{CountingResult::Best, 3}, Case{CountingResult::Last, 4}}) {
        ContestSettings settings = engine_->settings();
        settings.counting = c.rule;
        const size_t told = sink.seen.size();
        engine_->setSettings(settings);
        // Setting First is expected to change nothing and bring no call; the switches to Best and
        // to Last bring one each.
        EXPECT_EQ(sink.seen.size(), told + (c.rule == CountingResult::First ? 0 : 1)) << "the stores hear of a new rule";
        for (const ResultRecord &r : all) {
            const Attempt attempt = engine_->results().attemptOf(r);
            // Bob's only result counts under each rule. Whether a result is a retake depends on
            // its order alone, so 3 and 4 stay retakes whichever one counts.
            EXPECT_EQ(attempt.counts, r.number == "8" || r.sequence == c.counting) << r.sequence;
            EXPECT_EQ(attempt.isRetake(), r.sequence == 3 || r.sequence == 4) << r.sequence;
        }
    }
}

TEST_F(KeptContestEngine, ANewContestArchivesTheOldOneAndStartsEmpty) {
    startServer();
    const QByteArray liConfirmed = submitted("1001", "Li", {300, 812, 9})->confirmation();
    // Rebuilds the report Li's client sent from the raw bytes kept with his result. It has to be
    // done now: startNewContest empties the results it is read from.
    const QByteArray liReport = wire::kFrameMark + "9" + wire::kFieldSeparator + engine_->results().all()[0].raw +
                                wire::kFrameMark;
    Client *online = readyClient("1002", "Wang");
    const auto keptBefore = engine_->started();

    QString error;
    const auto folder = engine_->startNewContest(&error);
    ASSERT_TRUE(folder.has_value()) << error.toStdString();
    EXPECT_TRUE(QFile::exists(QDir(*folder).filePath("results.journal")));
    EXPECT_TRUE(QFile::exists(QDir(*folder).filePath(kArchivedCsvName)));
    EXPECT_TRUE(engine_->results().all().empty());
    EXPECT_TRUE(journalLines().isEmpty());
    // Not strictly later, since both times may fall on the same clock reading.
    EXPECT_GE(engine_->started(), keptBefore);
    EXPECT_FALSE(engine_->reopened());
    ASSERT_EQ(engine_->roster().rows().size(), 1u) << "only the client still connected stays";
    EXPECT_FALSE(row("1002")->resultSequence.has_value());

    // Li's confirmation was lost; his client comes back with the same report, also after a
    // restart: confirmed again, and his result stays with the archived contest.
    for (const bool restarted : {false, true}) {
        if (restarted)
            ASSERT_NO_FATAL_FAILURE(reopenServer());
        RawControl li(engine_->controlPort());
        ASSERT_TRUE(li.identify("1001", "Li"));
        li.sendBytes(liReport);
        EXPECT_EQ(li.next(), wire::BuildFrame(wire::ResultReport, liConfirmed)) << restarted;
        EXPECT_TRUE(engine_->results().all().empty()) << restarted;
    }
    // The restart in the loop ended Wang's earlier connection, so he needs a new client before he
    // can submit.
    online = readyClient("1002", "Wang");

    online->setScore({300, 500, 0});
    online->submit();
    ASSERT_TRUE(waitFor([&] { return !online->confirmation().isEmpty(); }));
    ASSERT_EQ(engine_->results().all().size(), 1u);
    EXPECT_EQ(engine_->results().all()[0].sequence, 1u) << "a new journal counts from 1";
    ASSERT_EQ(journalLines().size(), 1);
    const auto kept = readKeptContest(keptContestPath_, &error);
    ASSERT_TRUE(kept.has_value()) << error.toStdString();
    EXPECT_EQ(kept->started, engine_->started());

    // The archive cannot be made: the contest stays as it was and goes on.
    QDir(archiveRoot(journalPath())).removeRecursively();
    QFile blocker(archiveRoot(journalPath()));
    ASSERT_TRUE(blocker.open(QIODevice::WriteOnly));
    blocker.close();
    EXPECT_FALSE(engine_->startNewContest(&error).has_value());
    EXPECT_FALSE(error.isEmpty());
    EXPECT_EQ(engine_->results().all().size(), 1u);
    EXPECT_EQ(journalLines().size(), 1);
    // After the failed attempt the engine must still accept and journal results in the old
    // contest: one line before, two after.
    submitted("1003", "Zhao", {300, 400, 0});
    EXPECT_EQ(journalLines().size(), 2);
}

} // namespace
