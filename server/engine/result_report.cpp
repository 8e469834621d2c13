/*
 * Turns a scrambled report into a result record in two steps. scanReport unscrambles bytes until
 * it has counted enough separators and notes how many scrambled bytes that took; recordFromReport
 * then cuts the same plain bytes into fields and fills the record. Both steps recognise a
 * separator by the same two bytes, so a scan that reached its end yields as many fields as it
 * counted separators. A report that stops short or holds bad numbers still becomes a record,
 * flagged unreadable.
 */
#include "result_report.h"

#include "read_count.h"
#include "wire_constants.h"

#include <QList>

namespace tavrin::server {
namespace {

const unsigned char kSep0 = static_cast<unsigned char>(wire::kFieldSeparator[0]);
const unsigned char kSep1 = static_cast<unsigned char>(wire::kFieldSeparator[1]);

// Fields of a plain report, each ended by a separator found at any byte position.
QList<QByteArray> splitFields(const QByteArray &plain) {
    // Bytes after the last separator are dropped: "12", a separator and then "Ann" give the single
    // field "12".
    QList<QByteArray> fields;
    qsizetype start = 0;
    for (qsizetype i = 0; i + 1 < plain.size(); ++i) {
        if (static_cast<unsigned char>(plain[i]) == kSep0 && static_cast<unsigned char>(plain[i + 1]) == kSep1) {
            fields.append(plain.mid(start, i - start));
            start = i + 2;
            ++i;
        }
    }
    return fields;
}

} // namespace

ReportScan scanReport(const QByteArray &scrambled, const wire::ScrambleParams &params) {
    ReportScan scan;
    wire::Unscrambler unscrambler(params);
    int separators = 0;
    const qsizetype limit = std::min<qsizetype>(scrambled.size(), wire::kScrambleLimit);
    for (qsizetype i = 0; i < limit; ++i) {
        const unsigned char plain = unscrambler.next(static_cast<unsigned char>(scrambled[i]));
        // A separator is the pair A1 AC; its second byte can never start another one.
        if (plain == kSep1 && !scan.plain.isEmpty() && static_cast<unsigned char>(scan.plain.back()) == kSep0)
            ++separators;
        scan.plain += static_cast<char>(plain);
        if (separators == kReportFields) {
            // The index counts from zero, so a last separator that ends at index 59 gives a length
            // of 60.
            scan.length = i + 1;
            break;
        }
    }
    return scan;
}

QByteArray withoutNulBytes(QByteArray text) { return text.replace('\0', QByteArray()); }

void removeNulBytes(ResultRecord &record) {
    for (QByteArray *text : {&record.number, &record.name, &record.className})
        *text = withoutNulBytes(std::move(*text));
}

ResultRecord recordFromReport(const QByteArray &raw, const ReportScan &scan) {
    ResultRecord record;
    record.raw = raw;
    const QList<QByteArray> fields = splitFields(scan.plain);
    // Whatever could be read is kept, so the teacher can match even a damaged report.
    if (fields.size() > 0)
        record.number = fields[0];
    if (fields.size() > 1)
        record.name = fields[1];
    if (fields.size() > 6)
        record.className = fields[6];
    removeNulBytes(record);
    if (scan.length < 0) {
        record.unreadable = true;
        record.problem = QStringLiteral("成绩报告没有解出七项（只有 %1 项）").arg(fields.size());
        return record;
    }
    // Indexing up to fields[5] relies on the early return above. The chain stops at the first
    // number that fails, so the ones after it keep their default values.
    const bool numbersRead = readCount(fields[2], &record.secondsUsed) && readCount(fields[3], &record.right) &&
                             readCount(fields[4], &record.wrong) && readCount(fields[5], &record.textCharacters);
    if (!numbersRead) {
        record.unreadable = true;
        record.problem = QStringLiteral("成绩报告的时间或字数不是数字");
    }
    return record;
}

} // namespace tavrin::server
