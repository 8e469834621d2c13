#include "host_settings.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>

namespace pelund {

QString hostDirectory() {
    return QFileInfo(QFile::symLinkTarget(QStringLiteral("/proc/self/exe"))).absolutePath();
}

ScoreSource hostScoreSource() {
    const QString folder = hostDirectory();
    return {QDir(folder).filePath(QString::fromLatin1(kDatabaseFileName)), passwordSetting(folder)};
}

} // namespace pelund
