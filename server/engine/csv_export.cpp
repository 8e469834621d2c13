/*
 * Builds the whole table in memory as GBK bytes, one CRLF-ended line per result in the order
 * given, then hands it to the file writer in a single call. Free text passes through cell(), while
 * figures are formatted directly and so stay plain numbers.
 */
#include "csv_export.h"

#include "gbk.h"
#include "result_checks.h"
#include "score_rule.h"
#include "whole_file.h"

#include <QList>

namespace tavrin::server {
namespace {

// Quotes where needed; a text a spreadsheet would run as a formula gets a leading apostrophe,
// because names and classes come from the contestants' machines.
QByteArray cell(const QByteArray &text) {
    QByteArray value = text;
    // This comes before the quoting, so the apostrophe lands inside the quotes: =1,2 becomes
    // "'=1,2".
    if (!value.isEmpty() && QByteArray("=+-@\t\r").contains(value[0]))
        value.prepend('\'');
    // Searching bytes is sound in GBK, whose trail bytes start at 0x40, above all four of these
    // characters.
    if (value.contains(',') || value.contains('"') || value.contains('\n') || value.contains('\r')) {
        // Inner quotes are doubled before the outer pair is added, or that pair would be doubled
        // too.
        value.replace("\"", "\"\"");
        value = '"' + value + '"';
    }
    return value;
}

QByteArray number(double value, int decimals) { return QByteArray::number(value, 'f', decimals); }

} // namespace

QByteArray resultsCsv(const std::vector<ResultRecord> &results, CountingResult counting) {
    QByteArray out = gbk::fromUtf8("序号,编号,姓名,单位,用时(秒),正确字,错误字,总字数,比赛时间(秒),"
                                   "正确率(%),速度(字/分),得分,来源地址,收到时间,状态,说明,重考\r\n");
    // Runs parallel to results: places[i] belongs to results[i].
    const std::vector<Attempt> places = attempts(results, counting);
    for (size_t i = 0; i < results.size(); ++i) {
        const ResultRecord &r = results[i];
        // The order must match the title row above, column for column.
        const QList<QByteArray> row = {
            QByteArray::number(r.sequence),
            cell(r.number),
            cell(r.name),
            cell(r.className),
            QByteArray::number(r.secondsUsed),
            QByteArray::number(r.right),
            QByteArray::number(r.wrong),
            QByteArray::number(r.textCharacters),
            QByteArray::number(r.contestSeconds),
            accuracyPercent(r.right, r.wrong, 2).toLatin1(),
            number(r.speed, 1),
            number(r.score, 1),
            cell(r.peer.toLatin1()),
            r.received.toLocalTime().toString(QStringLiteral("yyyy-MM-dd HH:mm:ss")).toLatin1(),
            gbk::fromUtf8(r.unreadable ? "无法识别" : "正常"),
            cell(gbk::fromDisplay(r.unreadable ? r.problem : checksText(r))), // the checks failed, the decision
            gbk::fromDisplay(attemptText(places[i])),
        };
        out += row.join(',') + "\r\n";
    }
    return out;
}

bool exportResultsCsv(const std::vector<ResultRecord> &results, const QString &path, QString *error,
                      CountingResult counting) {
    QString why;
    // error is written only on failure and must not be null then.
    if (!saving::writeWholeFile(path, resultsCsv(results, counting), &why)) {
        *error = QStringLiteral("无法写入 %1：%2").arg(path, why);
        return false;
    }
    return true;
}

} // namespace tavrin::server
