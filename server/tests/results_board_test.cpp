// The ranking and the results board page: which results count, places with ties, the page's
// bytes (charset, refresh, escaping) and its atomic rewrite.
#include "gbk.h"
#include "ranking.h"
#include "results_board.h"
#include "score_rule.h"

#include <QDir>
#include <QFile>
#include <QTemporaryDir>
#include <gtest/gtest.h>

using namespace tavrin::server;

namespace {

ResultRecord result(const QByteArray &number, const QByteArray &name, int right, int wrong, bool unreadable = false) {
    // Shared by all tests of this program, so sequences rise in the order of the calls but do not
    // start at 1 in each test. Expectations go by number or by address instead. A braced list is
    // evaluated from left to right, so its order is also the sequence order.
    static quint64 sequence = 0;
    ResultRecord r;
    r.sequence = ++sequence;
    r.number = number;
    r.name = name;
    r.className = gbk::fromUtf8("三班");
    r.secondsUsed = 600;
    r.contestSeconds = 600;
    r.textCharacters = 5000;
    r.right = right;
    r.wrong = wrong;
    r.unreadable = unreadable;
    // Has to follow the fields it reads. With 500 right, 0 wrong and 600 seconds the score is
    // 50.0.
    applyScoreRule(r);
    return r;
}

std::vector<std::pair<int, QByteArray>> places(const std::vector<RankedResult> &ranking) {
    std::vector<std::pair<int, QByteArray>> out;
    for (const RankedResult &r : ranking)
        out.emplace_back(r.place, r.record->number);
    return out;
}

TEST(Ranking, CountingResultsOnlyBestFirstTiesShareAPlace) {
    const std::vector<ResultRecord> all = {
        result("1001", "Li", 500, 0),      // 50.0
        result("1002", "Wang", 700, 0),    // 70.0
        result("1003", "Zhao", 500, 0),    // 50.0, later than Li
        result("1001", "Li", 900, 0),      // Li's retake: 90.0
        result("1004", "Chen", 0, 0),      // 0
        result("1005", "Sun", 800, 0, true), // unreadable: never counts
    };
    using Places = std::vector<std::pair<int, QByteArray>>;
    // Li's first result and Zhao's tie at 50.0 and share place 2, and the next place is 4, not 3.
    // Chen's score of 0 is still ranked.
    EXPECT_EQ(places(rankResults(all, CountingResult::First)),
              (Places{{1, "1002"}, {2, "1001"}, {2, "1003"}, {4, "1004"}}));
    // Li's retake of 90.0 now counts, which lifts 1001 to the top and dissolves the tie, so Zhao
    // is third alone.
    EXPECT_EQ(places(rankResults(all, CountingResult::Best)),
              (Places{{1, "1001"}, {2, "1002"}, {3, "1003"}, {4, "1004"}}));
    // A ranked result points into the vector it was given and holds no copy, so that vector must
    // outlive the ranking.
    EXPECT_EQ(rankResults(all, CountingResult::Best)[0].record, &all[3]);
    EXPECT_TRUE(rankResults({}, CountingResult::Last).empty());
}

TEST(ResultsBoard, PageDeclaresItsCharsetRefreshesAndEscapesContestantTexts) {
    const std::vector<ResultRecord> all = {
        result("1001", gbk::fromUtf8("李明"), 812, 9),
        result("<b>2</b>", "<script>alert(1)</script>&\"x\"", 500, 0),
    };
    // A fixed time, so that the line with the update time can be compared exactly.
    const QByteArray page = resultsBoardPage(all, CountingResult::First, QDateTime(QDate(2026, 3, 7), QTime(9, 5, 4)));
    // The charset is declared within the first 1,024 bytes, where a browser looks for it.
    EXPECT_LT(page.indexOf("<meta charset=\"gbk\">"), 1024);
    EXPECT_TRUE(page.contains("<meta http-equiv=\"refresh\" content=\"10\">"));
    EXPECT_TRUE(page.contains(gbk::fromUtf8("<td class=\"name\">李明</td>"))) << "GBK bytes, as the system writes text";
    EXPECT_TRUE(page.contains("<td class=\"name\">&lt;script&gt;alert(1)&lt;/script&gt;&amp;&quot;x&quot;</td>"));
    EXPECT_TRUE(page.contains("<td>&lt;b&gt;2&lt;/b&gt;</td>"));
    // These two checks search the whole page, so the page's own markup may not use a script or b
    // element either.
    EXPECT_FALSE(page.contains("<script>"));
    EXPECT_FALSE(page.contains("<b>"));
    EXPECT_TRUE(page.contains(gbk::fromUtf8("2 人 · 计入第一次成绩 · 更新于 09:05:04")));
    // Li first: 80.3 (803 net over 600 s), then 50.0; accuracy with two decimals, time as m:ss.
    const QByteArray li = gbk::fromUtf8("<td class=\"place num\">1</td><td>1001</td><td class=\"name\">李明</td>"
                                        "<td class=\"wide\">三班</td><td class=\"num\">80.3</td>"
                                        "<td class=\"num wide\">81.2</td><td class=\"num\">98.90%</td>"
                                        "<td class=\"num wide\">10:00</td>");
    // 81.2 is the 812 right characters over ten minutes. 98.90% is 812 of the 821 typed, which is
    // 98.904 before rounding.
    EXPECT_TRUE(page.contains(li)) << page.constData();
    EXPECT_LT(page.indexOf(li), page.indexOf("alert"));

    const QByteArray empty = resultsBoardPage({}, CountingResult::Best, QDateTime::currentDateTime());
    EXPECT_TRUE(empty.contains(gbk::fromUtf8("还没有成绩。")));
    EXPECT_FALSE(empty.contains("<table>"));
}

TEST(ResultsBoard, RewritesThePageWholeAndKeepsTheOldOneWhenItCannotWrite) {
    QTemporaryDir dir;
    ResultsBoard board([] { return CountingResult::First; }, nullptr);
    QString error;
    // Publishing writes the page at once, even with no results, so the file exists before the
    // first change is told.
    ASSERT_TRUE(board.publishTo(dir.path(), {}, &error)) << error.toStdString();
    const QString path = dir.filePath(kResultsBoardFile);
    ASSERT_TRUE(QFile::exists(path));

    QString failure;
    QObject::connect(&board, &ResultsBoard::writeFailed, [&](const QString &reason) { failure = reason; });
    // The rewrite is finished when this call returns: the file is read straight afterwards, with
    // no event loop running.
    board.resultsChanged({result("1001", "Li", 812, 9)});
    QFile page(path);
    ASSERT_TRUE(page.open(QIODevice::ReadOnly));
    EXPECT_TRUE(page.readAll().contains("<td class=\"name\">Li</td>"));
    page.close();
    // QDir::Hidden brings names with a leading dot into the count, so a leftover from the rewrite
    // would show under such a name too.
    EXPECT_EQ(QDir(dir.path()).entryList(QDir::Files | QDir::Hidden).size(), 1); // no temporary file left
    EXPECT_TRUE(failure.isEmpty());

    // The folder goes away (a stick pulled out): the failure is told once, nothing crashes.
    const QString gone = dir.filePath("gone");
    ASSERT_TRUE(QDir().mkpath(gone));
    // The board moves to this folder and writes there once with success, so the failure below can
    // come only from the folder's removal.
    ASSERT_TRUE(board.publishTo(gone, {}, &error));
    ASSERT_TRUE(QDir(gone).removeRecursively());
    board.resultsChanged({result("1001", "Li", 812, 9)});
    EXPECT_FALSE(failure.isEmpty());
    // Emptied so that a second signal would be noticed: the next write fails in the same way, and
    // the string has to stay empty.
    failure.clear();
    board.resultsChanged({result("1001", "Li", 812, 9)});
    EXPECT_TRUE(failure.isEmpty()); // said once
}

} // namespace
