#include "score_settings.h"

#include <QDir>
#include <QSettings>
#include <QStringList>
#include <QVariant>

namespace pelund {

QString passwordSetting(const QString &folder) {
    if (qEnvironmentVariableIsSet(kPasswordVariable))
        return qEnvironmentVariable(kPasswordVariable);
    const QSettings settings(QDir(folder).filePath(QString::fromLatin1(kSettingsFileName)), QSettings::IniFormat);
    const QVariant value = settings.value(QStringLiteral("Database/Password"));
    if (!value.isValid())
        return QString::fromLatin1(kDefaultPassword);
    // An unquoted value with commas reads as a list; the password is the whole text.
    if (value.typeId() == QMetaType::QStringList)
        return value.toStringList().join(QLatin1Char(','));
    return value.toString();
}

} // namespace pelund
