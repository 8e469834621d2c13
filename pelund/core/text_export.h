#pragma once
// The fixed-width text export of the score list: GBK, widths in bytes, every line followed by an
// empty line (CR LF CR LF).
#include "score_table.h"

#include <QByteArray>
#include <QString>

namespace pelund {

struct TextExport {
    QByteArray content; // the whole file
    QByteArray error;   // GBK error report text when a needed column is missing
};

TextExport formatTextExport(const ScoreTable &table);

// The window always appends ".txt" to the chosen name, also to one that ends in ".txt".
QString textExportTarget(const QString &chosenName);

// Writes to a temporary file beside `path` and renames it into place, so a failed write
// leaves an earlier file untouched.
bool writeFileReplacing(const QString &path, const QByteArray &content);

} // namespace pelund
