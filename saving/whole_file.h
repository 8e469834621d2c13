#pragma once
// Replacing a file whole or not at all: the bytes go to a temporary file beside it, which takes
// the old file's place only once every byte is on the disk.
#include <QByteArray>
#include <QString>

namespace tavrin::saving {

// True once `path` holds `bytes`. Otherwise the old file (or no file) stays as it was, no
// temporary file is left, and `error`, when given, gets the reason.
bool writeWholeFile(const QString &path, const QByteArray &bytes, QString *error = nullptr);

} // namespace tavrin::saving
