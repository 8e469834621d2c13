#pragma once
// Whether pelund-host printed the rows mdb-export prints, field by field, in the window's order.
#include "score_order.h"

#include <QByteArray>
#include <QString>

namespace bench {

struct RowCheck {
    qsizetype rows = 0;  // rows pelund-host printed
    qsizetype equal = 0; // of them, equal to a row of mdb-export's field by field
    QString problem;     // empty when every row is equal and in order
};

// `pelundCsv` from pelund-host --rows, `mdbCsv` from mdb-export of the same table. mdb-export's
// unquoted fields are numbers in their type's own form; they are compared in the shortest form
// the module documents ("98.0000" as "98"). Every row must match one of mdb-export's, all of
// them used once, and the rows must come in `order`: by their keys, equal keys in table order.
RowCheck compareRows(const QByteArray &pelundCsv, const QByteArray &mdbCsv, pelund::ScoreOrder order);

} // namespace bench
