#include "host_settings.h"

#include <QFile>

#include <unistd.h>

#include <climits>
#include <cstring>

namespace pelund {

// readlink rather than QFileInfo, for the same reason as pathInFolder.
QString hostDirectory() {
    char target[PATH_MAX];
    const ssize_t size = ::readlink("/proc/self/exe", target, sizeof target);
    if (size <= 0 || size == static_cast<ssize_t>(sizeof target)) // failed, or cut short
        return {};
    const auto *slash = static_cast<const char *>(memrchr(target, '/', static_cast<size_t>(size)));
    const qsizetype folder = slash && slash > target ? slash - target : 1; // "/" for the root
    return QFile::decodeName(QByteArray(target, folder));
}

ScoreSource hostScoreSource() {
    const QString folder = hostDirectory();
    return {pathInFolder(folder, kDatabaseFileName), passwordSetting(folder)};
}

} // namespace pelund
