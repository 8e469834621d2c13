#include "score_csv.h"

#include "gbk.h"

namespace pelund {
namespace {

void appendField(QByteArray &out, const QByteArray &utf8) {
    const bool quoted = utf8.contains(',') || utf8.contains('"') || utf8.contains('\n') || utf8.contains('\r');
    if (!quoted) {
        out += utf8;
        return;
    }
    out += '"';
    out += QByteArray(utf8).replace('"', "\"\"");
    out += '"';
}

} // namespace

QByteArray formatScoreCsv(const ScoreTable &table) {
    QByteArray out;
    for (int c = 0; c < ColumnCount; ++c) {
        if (c > 0)
            out += ',';
        appendField(out, kColumnNames[c]);
    }
    out += '\n';
    for (const ScoreRow &row : table.rows) {
        for (int c = 0; c < ColumnCount; ++c) {
            if (c > 0)
                out += ',';
            appendField(out, gbk::toDisplay(row[c]).toUtf8());
        }
        out += '\n';
    }
    return out;
}

} // namespace pelund
