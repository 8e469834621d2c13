#include "score_settings.h"

#include <QFile>
#include <QSettings>
#include <QStringList>
#include <QVariant>

#include <unistd.h>

namespace pelund {

QString pathInFolder(const QString &folder, const char *name) {
    const QString file = QString::fromUtf8(name);
    if (folder.isEmpty())
        return QStringLiteral("./") + file; // the current folder, as QDir("") is
    return folder.endsWith(QLatin1Char('/')) ? folder + file : folder + QLatin1Char('/') + file;
}

QString passwordSetting(const QString &folder) {
    if (qEnvironmentVariableIsSet(kPasswordVariable))
        return qEnvironmentVariable(kPasswordVariable);
    const QString path = pathInFolder(folder, kSettingsFileName);
    // Without the file there is nothing to read; QSettings would only cost the memory of its code.
    if (::access(QFile::encodeName(path).constData(), F_OK) != 0)
        return QString::fromLatin1(kDefaultPassword);
    const QSettings settings(path, QSettings::IniFormat);
    const QVariant value = settings.value(QStringLiteral("Database/Password"));
    if (!value.isValid())
        return QString::fromLatin1(kDefaultPassword);
    // An unquoted value with commas reads as a list; the password is the whole text.
    if (value.typeId() == QMetaType::QStringList)
        return value.toStringList().join(QLatin1Char(','));
    return value.toString();
}

} // namespace pelund
