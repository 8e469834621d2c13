#pragma once
// Reads the table `成绩` of a password-protected Jet 4 file with libmdb, in the order the
// table returns its rows.
#include "score_table.h"

#include <QByteArray>
#include <QByteArrayView>
#include <QString>

#include <array>
#include <optional>

namespace pelund {

struct JetReadResult {
    std::optional<ScoreTable> table; // set on success
    QByteArray error;                // GBK error text otherwise
};

JetReadResult readJetScoreTable(const QString &path, const QString &password);

// A number's text as libmdb writes it for its type (a whole number's decimal digits, a double's
// "%.16g"), in shortest form, written into `buffer` without an allocation.
using NumberText = std::array<char, 32>;
QByteArrayView integerText(long value, NumberText &buffer);
QByteArrayView doubleText(double value, NumberText &buffer);

// libmdb writes numbers in their type's own form ("93.0000", "81.50"); the module shows and
// exports them without trailing fractional zeros ("93", "81.5"). Rewrites `text` in place and
// returns the part of it that is the shortest form.
QByteArrayView shortestNumberText(char *text, qsizetype size);

} // namespace pelund
