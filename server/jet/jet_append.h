#pragma once
// Adds rows to a table of an existing file in place, as buildDatabase would have placed
// them: into the table's last data page while they fit, then into new pages at the end of
// the file; the table's row count and usage maps follow. Cheap whatever the file's size,
// but not atomic: a crash part way leaves a file that only a whole rebuild puts right.
#include <QByteArray>
#include <QString>

#include <vector>

namespace tavrin::jet {

// Appends `rows` (encoded as TableLayout::encodeRow gives them) to the table defined on
// page `definitionPage` of the file at `path`, which must hold `rowsBefore` rows in it
// (else the file is not the one the caller wrote), and flushes the file. Readers that have the
// file open see each change only once the bytes it refers to are written. False with
// `error` when the file is not laid out as this writer lays files out, a row cannot be
// mapped without moving pages, or a write fails; the file may then be partly changed.
bool appendRowsInPlace(const QString &path, quint32 definitionPage, quint32 rowsBefore,
                       const std::vector<QByteArray> &rows, QString *error);

} // namespace tavrin::jet
