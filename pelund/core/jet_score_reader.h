#pragma once
// Reads the table `成绩` of a password-protected Jet 4 file with libmdb, in the order the
// table returns its rows.
#include "score_table.h"

#include <QByteArray>
#include <QString>

#include <optional>

namespace pelund {

struct JetReadResult {
    std::optional<ScoreTable> table; // set on success
    QByteArray error;                // GBK error text otherwise
};

JetReadResult readJetScoreTable(const QString &path, const QString &password);

// libmdb writes numbers in their type's own form ("93.0000", "81.50"); the module shows and
// exports them without trailing fractional zeros ("93", "81.5").
QByteArray shortestNumberText(QByteArray text);

} // namespace pelund
