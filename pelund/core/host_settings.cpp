#include "host_settings.h"

#include <QFile>

#include <unistd.h>

#include <climits>

namespace pelund {

// readlink rather than QFileInfo, for the same reason as pathInFolder.
QString hostDirectory() {
    char target[PATH_MAX];
    const ssize_t size = ::readlink("/proc/self/exe", target, sizeof target);
    if (size <= 0 || size == static_cast<ssize_t>(sizeof target)) // failed, or cut short
        return {};
    QByteArray path(target, size);
    const qsizetype slash = path.lastIndexOf('/');
    path.truncate(slash > 0 ? slash : 1);
    return QFile::decodeName(path);
}

ScoreSource hostScoreSource() {
    const QString folder = hostDirectory();
    return {pathInFolder(folder, kDatabaseFileName), passwordSetting(folder)};
}

} // namespace pelund
