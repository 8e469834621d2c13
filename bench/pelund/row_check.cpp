/*
 * Checks one CSV export against another of the same table. Both texts are parsed into rows of
 * fields, and the reference rows are indexed by their ten fields, with unquoted numbers normalised
 * first. Each printed row then takes one position from that index, and its sort key and position
 * are checked against the row matched before it. The first problem found is the one reported,
 * while counting continues to the end.
 */
#include "row_check.h"

#include "jet_score_reader.h"
#include "score_columns.h"

#include <QHash>
#include <QList>

#include <cmath>
#include <deque>
#include <utility>

namespace bench {
namespace {

struct CsvField {
    QByteArray text;
    bool quoted = false;
};
using CsvRow = QList<CsvField>;

// Fields split at commas, rows at line feeds; a quoted field may hold both, and "" for a quote.
QList<CsvRow> parseCsv(const QByteArray &csv) {
    QList<CsvRow> rows;
    CsvRow row;
    CsvField field;
    bool inQuotes = false;
    for (qsizetype i = 0; i < csv.size(); ++i) {
        const char c = csv[i];
        if (inQuotes) {
            if (c == '"' && i + 1 < csv.size() && csv[i + 1] == '"') {
                field.text += '"';
                ++i;
            } else if (c == '"') {
                inQuotes = false;
            } else {
                field.text += c;
            }
        } else if (c == '"') {
            // The flag outlives the closing quote, so compareRows can still tell a quoted
            // "98.0000", kept as text, from a bare 98.0000, which is shortened.
            inQuotes = field.quoted = true;
        } else if (c == ',' || c == '\n') {
            row.append(std::exchange(field, {}));
            if (c == '\n')
                rows.append(std::exchange(row, {}));
        } else if (c != '\r') {
            field.text += c;
        }
    }
    // Catches a last row without a line feed; after a final line feed both are empty and no extra
    // row appears.
    if (!row.isEmpty() || !field.text.isEmpty())
        rows.append(row << field);
    return rows;
}

// A key as the documented order sees it: empty, a number, or another text.
struct OrderKey {
    int kind = 0;
    double number = 0;
    QByteArray text;
};

OrderKey orderKey(const QByteArray &value) {
    OrderKey key{0, 0, value};
    if (value.isEmpty())
        return key;
    bool isNumber = false;
    key.number = value.toDouble(&isNumber);
    // Text such as "nan" or "inf" also converts, but NaN compares false with everything and would
    // pass as a tie, so non-finite values rank as text.
    key.kind = isNumber && std::isfinite(key.number) ? 1 : 2;
    return key;
}

// Kinds rank first: empty, then numbers, then text, so 9 comes before 10 and both before "abc".
// Two empty keys are not less either way, which makes them a tie.
bool less(const OrderKey &a, const OrderKey &b) {
    if (a.kind != b.kind)
        return a.kind < b.kind;
    return a.kind == 1 ? a.number < b.number : a.kind == 2 && a.text < b.text;
}

// A NUL keeps field borders distinct where a comma would not: "a,b" + "c" and "a" + "b,c" would
// give the same key.
QByteArray joined(const QByteArrayList &fields) { return fields.join('\0'); }

} // namespace

RowCheck compareRows(const QByteArray &pelundCsv, const QByteArray &mdbCsv, pelund::ScoreOrder order) {
    RowCheck check;
    const QList<CsvRow> ours = parseCsv(pelundCsv), theirs = parseCsv(mdbCsv);
    if (ours.isEmpty() || theirs.isEmpty()) {
        check.problem = QStringLiteral("an output is empty");
        return check;
    }
    // mdb-export prints every column of the table, in the table's order.
    QList<int> theirColumn;
    for (int c = 0; c < pelund::ColumnCount; ++c) {
        const QByteArray name = pelund::kColumnNames[c];
        if (ours[0].value(c).text != name) {
            check.problem = QStringLiteral("pelund-host's header is not the ten columns");
            return check;
        }
        int found = -1;
        for (int t = 0; t < theirs[0].size(); ++t)
            if (theirs[0][t].text == name)
                found = t;
        if (found < 0) {
            check.problem = QStringLiteral("mdb-export has no column %1").arg(QString::fromUtf8(name));
            return check;
        }
        theirColumn.append(found);
    }

    // mdb-export's rows in table order, by their ten fields.
    QHash<QByteArray, std::deque<qsizetype>> tablePositions;
    for (qsizetype r = 1; r < theirs.size(); ++r) {
        QByteArrayList fields;
        for (int column : theirColumn) {
            CsvField field = theirs[r].value(column);
            if (!field.quoted)
                field.text = pelund::shortestNumberText(field.text.data(), field.text.size()).toByteArray();
            fields.append(field.text);
        }
        // Identical rows share one entry, their positions in ascending order.
        tablePositions[joined(fields)].push_back(r);
    }

    const int keyColumn = pelund::orderKey(order);
    const bool descending = order == pelund::ScoreOrder::ByScore;
    qsizetype previousPosition = -1;
    OrderKey previousKey;
    for (qsizetype r = 1; r < ours.size(); ++r, ++check.rows) {
        QByteArrayList fields;
        for (const CsvField &field : ours[r])
            fields.append(field.text);
        auto match = tablePositions.find(joined(fields));
        // A used-up entry stays in the hash with an empty queue, so a row printed more often than
        // the table holds it fails here too.
        if (match == tablePositions.end() || match->empty()) {
            if (check.problem.isEmpty())
                check.problem = QStringLiteral("row %1 is not one of mdb-export's: %2")
                                    .arg(r)
                                    .arg(QString::fromUtf8(fields.join(',')));
            continue;
        }
        ++check.equal;
        // Equal rows are told apart by table order, which a stable order keeps.
        const qsizetype position = match->front();
        match->pop_front();
        const OrderKey key = orderKey(fields.value(keyColumn));
        // The initial previousKey is never compared: row 1 is skipped, and if it had no match,
        // problem is already set.
        if (r > 1 && check.problem.isEmpty()) {
            const bool outOfOrder = descending ? less(previousKey, key) : less(key, previousKey);
            const bool tied = !less(previousKey, key) && !less(key, previousKey);
            if (outOfOrder || (tied && position < previousPosition))
                check.problem = QStringLiteral("row %1 is out of order").arg(r);
        }
        previousKey = key;
        previousPosition = position;
    }
    // With no problem so far every printed row matched, so a difference means rows are absent: 3
    // matches against 4 table rows.
    if (check.problem.isEmpty() && check.equal != theirs.size() - 1)
        check.problem =
            QStringLiteral("pelund-host printed %1 rows, mdb-export %2").arg(check.rows).arg(theirs.size() - 1);
    return check;
}

} // namespace bench
