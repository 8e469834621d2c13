#include "whole_file.h"

#include <QSaveFile>

namespace tavrin::saving {

bool writeWholeFile(const QString &path, const QByteArray &bytes, QString *error) {
    QSaveFile file(path);
    // The bytes wait in the file's buffer: a full disk shows only when they go out, and commit()
    // would put the cut file in place of the whole one all the same.
    if (file.open(QIODevice::WriteOnly) && file.write(bytes) == bytes.size() && file.flush() && file.commit())
        return true;
    // Not committed, the temporary file is removed with `file` and the old one stays.
    if (error)
        *error = file.errorString();
    return false;
}

} // namespace tavrin::saving
