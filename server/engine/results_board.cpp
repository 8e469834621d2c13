/*
 * Turns the kept results into one self-reloading HTML page and rewrites it in a folder when the
 * results change. The page is put together as Unicode text, ranking first and voided results
 * below, and becomes GBK bytes only at the end. The page and file functions keep no state;
 * ResultsBoard adds the folder, the source of the counting rule and the memory of a failed write.
 * Nothing is written until publishTo has named a folder.
 */
#include "results_board.h"

#include "gbk.h"
#include "ranking.h"
#include "result_checks.h"
#include "row_watch.h"
#include "score_rule.h"
#include "whole_file.h"

#include <QDir>

namespace tavrin::server {
namespace {

// Readable from the back of a classroom on a 1024 × 768 projector; on a narrow phone screen the
// class, speed and time columns give way.
const char kStyle[] = R"(
body { margin: 0; font-family: "Noto Sans CJK SC", "WenQuanYi Zen Hei", "Microsoft YaHei", "SimHei", sans-serif;
       color: #111; background: #fff; }
header { display: flex; flex-wrap: wrap; justify-content: space-between; align-items: baseline;
         gap: 4px 24px; padding: 12px 20px; background: #1f4e79; color: #fff; }
h1 { margin: 0; font-size: 34px; }
.facts { font-size: 18px; }
table { width: 100%; border-collapse: collapse; font-size: 24px; }
th, td { padding: 7px 14px; border-bottom: 1px solid #ccd; text-align: left; white-space: nowrap; }
th { background: #e6edf5; font-size: 20px; }
td.name { white-space: normal; word-break: break-all; }
.num { text-align: right; font-variant-numeric: tabular-nums; }
tbody tr:nth-child(even) td { background: #f5f7fa; }
td.place { font-weight: bold; color: #1f4e79; }
table.held { font-size: 18px; color: #555; }
.empty { padding: 24px 20px; font-size: 24px; color: #555; }
@media (max-width: 640px) {
  h1 { font-size: 24px; }
  .facts { font-size: 14px; }
  table { font-size: 17px; }
  th { font-size: 15px; }
  th, td { padding: 6px 6px; }
  .wide { display: none; }
}
)";

// `text` goes in as it stands, so callers escape it first. One arg call fills both places and does
// not search what it inserts: a contestant named "%1" keeps that name.
QString cell(const QString &text, const char *cssClass = nullptr) {
    return cssClass ? QStringLiteral("<td class=\"%1\">%2</td>").arg(QLatin1String(cssClass), text)
                    : QStringLiteral("<td>%1</td>").arg(text);
}

// Contestants' texts are outside input: decoded through the one GBK helper, then escaped.
QString contestantText(const QByteArray &gbkText) { return gbk::toDisplay(gbkText).toHtmlEscaped(); }

// A flagged result in the ranking says so, and whether the teacher has accepted it.
QString flaggedMark(const ResultRecord &r) {
    if (!isFlagged(r))
        return {};
    return r.decision.kind == Decision::Accepted ? QStringLiteral(" <small>（存疑，已认可）</small>")
                                                 : QStringLiteral(" <small>（存疑，待教师裁定）</small>");
}

// The eight cells follow the head row in resultsBoardPage, with "wide" on the same three columns:
// a mismatch would put values under the wrong headings on narrow screens. The mark joins the name
// after escaping because it is markup itself.
QString rowHtml(const RankedResult &ranked) {
    const ResultRecord &r = *ranked.record;
    return QStringLiteral("<tr>") + cell(QString::number(ranked.place), "place num") + cell(contestantText(r.number)) +
           cell(contestantText(r.name) + flaggedMark(r), "name") +
           cell(contestantText(r.className), "wide") +
           cell(QString::number(r.score, 'f', 1), "num") + cell(QString::number(r.speed, 'f', 1), "num wide") +
           cell(accuracyPercent(r.right, r.wrong, 2) + QLatin1Char('%'), "num") +
           cell(clockText(r.secondsUsed), "num wide") + QStringLiteral("</tr>\n");
}

// Voided results stay on the board, apart from the ranking, with what the checks found and
// the teacher's decision: left out is not dropped.
QString heldBackHtml(const std::vector<ResultRecord> &all) {
    QString rows;
    // Goes over results, not numbers: two voided attempts of one number give two rows. Unreadable
    // results are left out, as their fields may be garbage.
    for (const ResultRecord &r : all)
        if (!r.unreadable && !mayCount(r))
            rows += QStringLiteral("<tr>") + cell(contestantText(r.number)) + cell(contestantText(r.name), "name") +
                    cell(checksText(r).toHtmlEscaped(), "name") + QStringLiteral("</tr>\n");
    if (rows.isEmpty())
        return {};
    return QStringLiteral("<p class=\"empty\">已作废、不计入排名的成绩：</p>\n<table class=\"held\">\n"
                          "<thead><tr><th>编号</th><th>姓名</th><th>核查</th></tr></thead>\n<tbody>\n") +
           rows + QStringLiteral("</tbody>\n</table>\n");
}

} // namespace

QByteArray resultsBoardPage(const std::vector<ResultRecord> &all, CountingResult rule, const QDateTime &updated) {
    const std::vector<RankedResult> ranking = rankResults(all, rule);
    QString page = QStringLiteral("<!DOCTYPE html>\n<html lang=\"zh-CN\">\n<head>\n<meta charset=\"gbk\">\n"
                                  "<meta http-equiv=\"refresh\" content=\"%1\">\n"
                                  "<meta name=\"viewport\" content=\"width=device-width, initial-scale=1\">\n"
                                  "<title>成绩排名</title>\n<style>%2</style>\n</head>\n<body>\n")
                       .arg(kResultsBoardRefreshSeconds)
                       .arg(QLatin1String(kStyle));
    // Counts ranked contestants, not results: three readable results from two numbers, none
    // voided, show 2.
    page += QStringLiteral("<header><h1>成绩排名</h1><div class=\"facts\">%1 人 · 计入%2 · 更新于 %3</div></header>\n")
                .arg(ranking.size())
                .arg(countingResultName(rule), updated.toString(QStringLiteral("HH:mm:ss")));
    if (ranking.empty()) {
        page += QStringLiteral("<p class=\"empty\">还没有成绩。</p>\n");
    } else {
        page += QStringLiteral("<table>\n<thead><tr><th class=\"num\">名次</th><th>编号</th><th>姓名</th>"
                               "<th class=\"wide\">单位</th><th class=\"num\">得分</th><th class=\"num wide\">速度</th>"
                               "<th class=\"num\">正确率</th><th class=\"num wide\">用时</th></tr></thead>\n<tbody>\n");
        for (const RankedResult &ranked : ranking)
            page += rowHtml(ranked);
        page += QStringLiteral("</tbody>\n</table>\n");
    }
    // Stands outside the branch above, so voided results show even when nobody is ranked.
    page += heldBackHtml(all);
    page += QStringLiteral("</body>\n</html>\n");
    // The encoding here must stay the one the page's head declares, or browsers garble the Chinese
    // text.
    return gbk::fromDisplay(page);
}

// `error` must not be null; it is set only on failure.
bool writeResultsBoard(const QString &folder, const QByteArray &page, QString *error) {
    const QString path = QDir(folder).filePath(kResultsBoardFile);
    QString why;
    if (!saving::writeWholeFile(path, page, &why)) {
        *error = QStringLiteral("无法写入 %1：%2").arg(path, why);
        return false;
    }
    return true;
}

ResultsBoard::ResultsBoard(std::function<CountingResult()> rule, QObject *parent)
    : QObject(parent), rule_(std::move(rule)) {}

// The folder is kept even when this first write fails, so the next change of results tries again.
// The caller gets that failure through `error`; failing_ stays false, so a failure at the next
// change is still signalled.
bool ResultsBoard::publishTo(const QString &folder, const std::vector<ResultRecord> &all, QString *error) {
    folder_ = folder;
    failing_ = false;
    return write(all, error);
}

void ResultsBoard::resultsChanged(const std::vector<ResultRecord> &all) {
    if (folder_.isEmpty())
        return;
    QString error;
    const bool written = write(all, &error);
    // Signals only the step from working to failing: fail, fail, success, fail emits twice, at the
    // first and the last.
    if (!written && !failing_)
        emit writeFailed(error);
    failing_ = !written;
}

// The rule is asked for at each write, so a changed rule shows from the next one. rule_ must hold
// a callable, since calling an empty std::function throws and a sink must not.
bool ResultsBoard::write(const std::vector<ResultRecord> &all, QString *error) {
    return writeResultsBoard(folder_, resultsBoardPage(all, rule_(), QDateTime::currentDateTime()), error);
}

} // namespace tavrin::server
