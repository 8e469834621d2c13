#pragma once
// Where the score database lives and which password opens it. The score module reads it and
// the contest server writes it, so both take these names and this rule from here.
#include <QString>

namespace pelund {

inline constexpr const char *kDatabaseFileName = "pelund.dcd";
inline constexpr const char *kSettingsFileName = "pelund.ini";
inline constexpr const char *kPasswordVariable = "TAVRIN_PELUND_PASSWORD";
inline constexpr const char *kDefaultPassword = "plumtea";

// `name` in `folder`, as QDir::filePath joins them. Joined by hand: pelund-host reads these on
// every run, and QDir's code alone adds a tenth of a megabyte to that short process's memory.
QString pathInFolder(const QString &folder, const char *name);

// The database password setting: the environment variable when set, else the key
// Password of section [Database] in pelund.ini in `folder`, else the default.
QString passwordSetting(const QString &folder);

} // namespace pelund
