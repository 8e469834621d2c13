#pragma once
// Where the module finds its database and its password: beside the host program's main
// executable, whichever folder the module itself was loaded from.
#include "score_query.h"

#include <QString>

namespace pelund {

inline constexpr const char *kDatabaseFileName = "pelund.dcd";
inline constexpr const char *kSettingsFileName = "pelund.ini";
inline constexpr const char *kPasswordVariable = "TAVRIN_PELUND_PASSWORD";
inline constexpr const char *kDefaultPassword = "plumtea";

// The folder of the running process's main executable (from /proc/self/exe).
QString hostDirectory();

// The database password setting: the environment variable when set, else the key
// Password of section [Database] in pelund.ini in `folder`, else the default.
QString passwordSetting(const QString &folder);

// The database and password for the host process.
ScoreSource hostScoreSource();

} // namespace pelund
