#pragma once
// Replaces a file so that a reader, a crash or a power loss sees either the old or the
// new content, never a mix: write a temporary file in the same folder, flush it to disk,
// rename it over the old one, flush the folder.
#include <QByteArray>
#include <QString>

#include <functional>

namespace tavrin::jet {

// `beforeRename` runs after the temporary file is on disk and before it replaces `path`
// (tests use it to stop the process there). On failure the old file is untouched and
// the temporary file removed.
bool replaceFileAtomically(const QString &path, const QByteArray &content, QString *error,
                           const std::function<void()> &beforeRename = {});

// Removes the temporary files of replaceFileAtomically for `path` that a crash left behind
// (".NAME.XXXXXX" beside it); returns how many. Call it only where no other writer of `path`
// can be at work.
int removeLeftoverTemporaryFiles(const QString &path);

} // namespace tavrin::jet
