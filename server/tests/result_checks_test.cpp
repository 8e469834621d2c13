// The checks on one result against what the server saw, their form in the journal, and the
// teacher's decisions combined with retakes.
#include "result_checks.h"
#include "result_decisions.h"
#include "result_journal.h"
#include "result_store.h"
#include "retakes.h"
#include "score_rule.h"

#include <QTemporaryDir>
#include <gtest/gtest.h>

using namespace tavrin::server;
using Flags = std::vector<CheckFlag>;

namespace {

// A plausible result for a text of 1000 characters and a contest of 600 s. Its default peer has
// the address that sawOnline() gives, so a test changes just what it wants flagged.
ResultRecord result(const QByteArray &number, int seconds, int right, int wrong, const QString &peer = "10.0.0.5:4000") {
    ResultRecord r;
    r.number = number;
    r.name = "Li";
    r.secondsUsed = seconds;
    r.right = right;
    r.wrong = wrong;
    r.textCharacters = 1000;
    r.contestSeconds = 600;
    r.peer = peer;
    r.received = QDateTime::fromMSecsSinceEpoch(1800000000000, Qt::UTC);
    r.raw = number + QByteArray::number(seconds) + '/' + QByteArray::number(right) + '/' + QByteArray::number(wrong) + peer.toLatin1();
    // Comes last because the score is derived from the fields set above.
    applyScoreRule(r);
    return r;
}

// What the server knows of a connection that logged in as 1001. An empty `measured` means that no
// typing time was measured.
ServerView sawOnline(std::optional<int> measured) {
    ServerView view;
    view.identifiedNumber = QByteArray("1001");
    view.measuredSeconds = measured;
    view.textCharacters = 1000;
    view.address = "10.0.0.5";
    return view;
}

// Drops the figures but keeps the order, so the expected lists below must name the flags in the
// order checkResult() reports them.
Flags flags(const std::vector<FailedCheck> &failed) {
    Flags out;
    for (const FailedCheck &f : failed)
        out.push_back(f.flag);
    return out;
}

TEST(ResultChecks, EachBoundaryOfEachCheck) {
    using F = CheckFlag;
    // Views hold pointers to earlier results, so these records are locals that live until the last
    // case has been checked.
    const ResultRecord fromElsewhere = result("1001", 100, 10, 0, "10.0.0.9:5000");
    const ResultRecord imported = [] {
        ResultRecord r = result("1001", 100, 10, 0, kImportedPeerPrefix + "/mnt/client.ini");
        return r;
    }();
    struct Case {
        const char *what;
        ResultRecord record;
        ServerView view;
        Flags expected;
    };
    // An empty number stands for a connection that never identified itself, and is treated like a
    // wrong one.
    ServerView unidentified = sawOnline(300);
    unidentified.identifiedNumber.reset();
    ServerView neverStarted = sawOnline(std::nullopt);
    ServerView startedBeforeRestart = sawOnline(std::nullopt);
    // Tells a start that was seen but could not be timed from no start at all; without it the same
    // report gets NoStartNotice.
    startedBeforeRestart.startedUnmeasured = true;
    ServerView afterOther = sawOnline(300);
    afterOther.earlier = {&fromElsewhere};
    ServerView afterImport = sawOnline(300);
    afterImport.earlier = {&imported};
    // An import has neither a login nor a measured time. The `imported` mark keeps those two gaps
    // from being flagged, while the checks on characters and speed still apply.
    ServerView asImport = sawOnline(std::nullopt);
    asImport.imported = true;
    asImport.identifiedNumber.reset();
    // Cases come in pairs on both sides of a limit. 990 + 10 fills the 1000 characters and passes,
    // 990 + 11 is one too many; 305 s against 300 measured is within the 5 s allowance, 306 is
    // not. The speed cases use a text of 5000 characters so that 1061 typed does not also trip the
    // character check.
    const Case cases[] = {
        {"honest", result("1001", 300, 800, 20), sawOnline(300), {}},
        {"another number", result("1002", 300, 800, 20), sawOnline(300), {F::OtherNumber}},
        {"never identified", result("1001", 300, 800, 20), unidentified, {F::OtherNumber}},
        {"every character typed", result("1001", 300, 990, 10), sawOnline(300), {}},
        {"one character more", result("1001", 300, 990, 11), sawOnline(300), {F::TooManyCharacters}},
        {"seconds at the drift's end", result("1001", 305, 800, 20), sawOnline(300), {}},
        {"a second past it", result("1001", 306, 800, 20), sawOnline(300), {F::TooManySeconds}},
        {"typed without a start", result("1001", 300, 1, 0), neverStarted, {F::NoStartNotice}},
        {"nothing typed without a start", result("1001", 0, 0, 0), neverStarted, {}},
        {"started before a restart", result("1001", 300, 800, 20), startedBeforeRestart, {}},
        {"at the fastest typing", result("1001", 59, 1060, 0), [] { ServerView v = sawOnline(300); v.textCharacters = 5000; return v; }(), {}},
        {"past it", result("1001", 59, 1061, 0), [] { ServerView v = sawOnline(300); v.textCharacters = 5000; return v; }(), {F::BeyondHumanSpeed}},
        {"earlier from another address", result("1001", 300, 800, 20), afterOther, {F::OtherAddress}},
        {"earlier imported", result("1001", 300, 800, 20), afterImport, {}},
        {"imported, plausible", result("1001", 300, 800, 20, kImportedPeerPrefix + "c.ini"), asImport, {}},
        {"imported, forged", result("1001", 10, 2000, 0, kImportedPeerPrefix + "c.ini"), asImport,
         {F::TooManyCharacters, F::BeyondHumanSpeed}},
    };
    for (const Case &c : cases)
        EXPECT_EQ(flags(checkResult(c.record, c.view)), c.expected) << c.what;
    // These figures would fail several checks, but an unreadable report has no figures worth
    // judging, so none is made.
    ResultRecord unreadable = result("1001", 10, 2000, 0);
    unreadable.unreadable = true;
    EXPECT_TRUE(checkResult(unreadable, sawOnline(0)).empty());
}

TEST(ResultChecks, TheProblemFieldReadsBackEveryCheckWithItsFigures) {
    ServerView view = sawOnline(3);
    // The number contains a semicolon, a space and an equals sign, characters that could be taken
    // for the problem field's own punctuation, so reading it back proves they are escaped.
    view.identifiedNumber = QByteArray("10;01 =x");
    const ResultRecord earlier = result("1001", 1, 1, 0, "10.0.0.9:5000");
    view.earlier = {&earlier};
    ResultRecord r = result("1001", 600, 2000, 5);
    // 2005 characters exceed the text's 1000, 600 s exceed the 3 measured plus 5 allowed, and the
    // number and earlier address differ too, so several checks share one field.
    const std::vector<FailedCheck> failed = checkResult(r, view);
    r.problem = checksProblem(failed);
    EXPECT_TRUE(r.problem.startsWith("checks: number=")) << r.problem.toStdString();
    // Through a journal line and back.
    r.sequence = 1;
    const auto line = ResultJournal::formatLine(r);
    // formatLine() ends with a line feed and parseLine() expects none, so it is cut off.
    const auto back = ResultJournal::parseLine(line.chopped(1));
    ASSERT_TRUE(back.has_value());
    EXPECT_EQ(failedChecks(*back), failed);
    EXPECT_EQ(checkReason(failed[0]), QStringLiteral("报告的编号与该连接登录的编号 10;01 =x 不同"));
    EXPECT_EQ(checkReason(failed[2]),
              QStringLiteral("报告用时 600 秒，服务器自开始通知起只测得 3 秒（已扣除锁定时间，允许误差 5 秒）"));
    EXPECT_TRUE(checksText(*back).endsWith(QStringLiteral("待教师裁定")));
    // A result without a problem text has no failed checks.
    EXPECT_TRUE(failedChecks(result("1001", 1, 1, 0)).empty());
}

TEST(ResultChecks, VoidedResultsNeverCountButStayAttempts) {
    // 1001: an honest first, a flagged retake with the higher score; 1002: flagged only.
    std::vector<ResultRecord> all = {result("1001", 300, 500, 0), result("1001", 300, 900, 0), result("1002", 300, 700, 0)};
    // Sequences 1, 2 and 3 follow the vector, so the expected lists below can be read as positions
    // plus one.
    for (quint64 i = 0; i < all.size(); ++i)
        all[i].sequence = i + 1;
    all[1].problem = checksProblem({{CheckFlag::TooManySeconds, "300/100"}});
    all[2].problem = checksProblem({{CheckFlag::OtherAddress, "10.0.0.9"}});
    // Captures `all` by reference, so every call sees the decisions made since the last one.
    const auto countingSequences = [&](CountingResult rule) {
        std::vector<quint64> out;
        for (const ResultRecord *r : countingResults(all, rule))
            out.push_back(r->sequence);
        return out;
    };
    // Flagged results count, marked, until the teacher decides; accepting changes nothing else.
    EXPECT_EQ(countingSequences(CountingResult::Best), (std::vector<quint64>{2, 3}));
    all[1].decision.kind = Decision::Accepted;
    EXPECT_EQ(countingSequences(CountingResult::Best), (std::vector<quint64>{2, 3}));
    EXPECT_EQ(countingSequences(CountingResult::First), (std::vector<quint64>{1, 3}));
    all[0].decision.kind = Decision::Voided; // voiding needs no flag
    // With its first attempt voided, 1001 falls back to the next one that is left, sequence 2.
    EXPECT_EQ(countingSequences(CountingResult::First), (std::vector<quint64>{2, 3}));
    all[1].decision.kind = Decision::Voided;
    // Both attempts of 1001 are now voided, so that contestant has no counting result. The attempt
    // numbering still says second of two.
    EXPECT_EQ(countingSequences(CountingResult::Last), (std::vector<quint64>{3}));
    EXPECT_EQ(attemptText(attempts(all, CountingResult::Last)[1]), QStringLiteral("第2次交卷（共2次），不计入"));
}

TEST(ResultDecisions, AreCommentLinesThatTheJournalReadsBackAndSkipsWhenTorn) {
    // The teacher's name has a tab, which separates the fields of the line, and the time has
    // milliseconds; both must come back exactly.
    const ResultDecision voided{Decision::Voided, QStringLiteral("王\t老师"), QDateTime::fromMSecsSinceEpoch(1800000000123, Qt::UTC)};
    const QByteArray line = formatDecisionLine(7, voided);
    EXPECT_TRUE(line.startsWith('#')) << "an older reader skips it as a comment";
    const auto back = parseDecisionLine(line.chopped(1));
    ASSERT_TRUE(back.has_value());
    EXPECT_EQ(back->first, 7u);
    EXPECT_EQ(back->second.kind, Decision::Voided);
    EXPECT_EQ(back->second.by, voided.by);
    EXPECT_EQ(back->second.at, voided.at);
    // In turn: the journal's own header, a sequence of 0, an unknown kind of decision and a time
    // that cannot be read.
    for (const char *bad : {"# tavrin result journal 1: sequence", "#decision\t0\tvoided\tx\t2026-01-01T00:00:00.000Z",
                            "#decision\t3\tmaybe\tx\t2026-01-01T00:00:00.000Z", "#decision\t3\tvoided\tx\tnever"})
        EXPECT_FALSE(parseDecisionLine(bad).has_value()) << bad;

    // Through a store: kept, read back after a restart, the last decision holding; a torn one never was.
    QTemporaryDir dir;
    const QString path = dir.filePath("j.journal");
    {
        // The inner block destroys the store before the file is opened for appending and then
        // loaded by a new store, as after a restart.
        ResultStore store(path);
        QString error;
        ASSERT_TRUE(store.load(&error));
        ResultRecord flagged = result("1001", 300, 800, 0);
        flagged.problem = checksProblem({{CheckFlag::NoStartNotice, "800"}});
        store.submit(flagged, [](const ResultRecord &, bool) {});
        // The result must be in the store before it can be decided on, so the submission is
        // flushed first.
        store.flush();
        ASSERT_TRUE(store.decide(1, {Decision::Accepted, "a", QDateTime::currentDateTimeUtc()}, &error)) << error.toStdString();
        ASSERT_TRUE(store.decide(1, {Decision::Voided, "b", QDateTime::currentDateTimeUtc()}, &error));
        // No result has sequence 2, so the decision is refused.
        EXPECT_FALSE(store.decide(2, {Decision::Voided, "b", QDateTime::currentDateTimeUtc()}, &error));
    }
    QFile file(path);
    ASSERT_TRUE(file.open(QIODevice::Append));
    // Just the line feed is missing. The words are complete and would read as an acceptance, so
    // this shows that a line counts only once it is ended.
    file.write(formatDecisionLine(1, {Decision::Accepted, "c", QDateTime::currentDateTimeUtc()}).chopped(1)); // torn
    file.close();
    ResultStore reopened(path);
    QString error;
    ASSERT_TRUE(reopened.load(&error));
    ASSERT_EQ(reopened.all().size(), 1u);
    EXPECT_EQ(reopened.all()[0].decision.kind, Decision::Voided);
    EXPECT_EQ(reopened.all()[0].decision.by, "b");
    // The torn decision is dropped without being counted as damage, and "b" remains the last one
    // to hold.
    EXPECT_EQ(reopened.damagedJournalLines(), 0);
}

} // namespace
