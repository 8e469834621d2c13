/*
 * Writes new content to a hidden file beside the target and renames it into place, and clears away
 * such files left by an interrupted run. The steps of the replacement share one flag: after the
 * first failure the later ones are skipped, except closing the descriptor and unlinking the
 * temporary file. The cleanup recognises files purely by the name pattern that the replacement
 * uses, so the two must change together.
 */
#include "atomic_file.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QRegularExpression>

#include <cerrno>
#include <cstdio>
#include <cstring>
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

namespace tavrin::jet {
namespace {

// Reads errno, so call it straight after the failing call, before another one can overwrite it.
QString systemError(const QString &what, const QString &path) {
    return QStringLiteral("%1 %2: %3").arg(what, path, QString::fromLocal8Bit(std::strerror(errno)));
}

bool writeAll(int fd, const QByteArray &content) {
    const char *at = content.constData();
    qint64 left = content.size();
    while (left > 0) {
        const ssize_t n = ::write(fd, at, size_t(left));
        if (n < 0 && errno == EINTR)
            continue;
        // A result of zero counts as failure, or the loop could spin without progress.
        if (n <= 0)
            return false;
        at += n;
        left -= n;
    }
    return true;
}

QString temporaryTemplate(const QFileInfo &target) {
    return target.absolutePath() + QStringLiteral("/.") + target.fileName() + QStringLiteral(".XXXXXX");
}

} // namespace

bool replaceFileAtomically(const QString &path, const QByteArray &content, QString *error,
                           const std::function<void()> &beforeRename) {
    const QFileInfo target(path);
    const QByteArray finalName = QFile::encodeName(target.absoluteFilePath());
    // mkstemp writes the chosen name into this buffer, and the later rename and unlink use it.
    QByteArray temporaryName = QFile::encodeName(temporaryTemplate(target));
    const int fd = ::mkstemp(temporaryName.data());
    if (fd < 0)
        return *error = systemError(QStringLiteral("cannot create a file beside"), path), false;
    const QString shownTemporary = QFile::decodeName(temporaryName);
    // Readers of the old file could read it; the new one gets the same plain rights.
    ::fchmod(fd, 0644);
    bool ok = writeAll(fd, content);
    if (!ok)
        *error = systemError(QStringLiteral("cannot write"), shownTemporary);
    // Without this flush before the rename, a power loss could leave the new name on incomplete
    // content.
    if (ok && ::fsync(fd) != 0) {
        ok = false;
        *error = systemError(QStringLiteral("cannot flush"), shownTemporary);
    }
    // The descriptor is closed even after a failure, but an earlier error message is kept.
    if (::close(fd) != 0 && ok) {
        ok = false;
        *error = systemError(QStringLiteral("cannot close"), shownTemporary);
    }
    if (ok && beforeRename)
        beforeRename();
    if (ok && ::rename(temporaryName.constData(), finalName.constData()) != 0) {
        ok = false;
        *error = systemError(QStringLiteral("cannot replace"), path);
    }
    if (!ok) {
        ::unlink(temporaryName.constData());
        return false;
    }
    const int folder = ::open(QFile::encodeName(target.absolutePath()).constData(),
                              O_RDONLY | O_DIRECTORY);
    // The new content is already in place, so a folder that cannot be opened does not turn the
    // result into a failure.
    if (folder >= 0) {
        ::fsync(folder);   // makes the rename itself durable
        ::close(folder);
    }
    return true;
}

int removeLeftoverTemporaryFiles(const QString &path) {
    const QFileInfo target(path);
    // mkstemp fills the X's with letters and digits.
    const QRegularExpression leftover(QRegularExpression::anchoredPattern(
        QRegularExpression::escape(QLatin1Char('.') + target.fileName()) + QStringLiteral("\\.[A-Za-z0-9]{6}")));
    int removed = 0;
    const QDir folder = target.absoluteDir();
    // The names start with a dot, so without QDir::Hidden they would not be listed.
    for (const QString &name : folder.entryList(QDir::Files | QDir::Hidden | QDir::System))
        if (leftover.match(name).hasMatch() && QFile::remove(folder.filePath(name)))
            ++removed;
    return removed;
}

} // namespace tavrin::jet
