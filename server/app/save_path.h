#pragma once
// Where the console saves an export: a file whose name ends in its kind's extension, added when
// the teacher typed a name without it (成绩 becomes 成绩.csv).
#include <QString>

class QWidget;

namespace tavrin::server {

// `path` with ".extension" added unless it ends so already (any case); an empty path stays empty.
QString withExtension(const QString &path, const QString &extension);

// Asks for a file to save; the name ends in `extension`. A name that only the added extension
// makes the name of an existing file is asked about like any other. Empty when cancelled.
QString askSavePath(QWidget *parent, const QString &title, const QString &suggestedName, const QString &filter,
                    const QString &extension);

} // namespace tavrin::server
