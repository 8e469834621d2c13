#pragma once
// Where the score database lives and which password opens it. The score module reads it and
// the contest server writes it, so both take these names and this rule from here.
#include <QString>

namespace pelund {

inline constexpr const char *kDatabaseFileName = "pelund.dcd";
inline constexpr const char *kSettingsFileName = "pelund.ini";
inline constexpr const char *kPasswordVariable = "TAVRIN_PELUND_PASSWORD";
inline constexpr const char *kDefaultPassword = "plumtea";

// The database password setting: the environment variable when set, else the key
// Password of section [Database] in pelund.ini in `folder`, else the default.
QString passwordSetting(const QString &folder);

} // namespace pelund
