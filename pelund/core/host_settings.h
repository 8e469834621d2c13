#pragma once
// Where the module finds its database and its password: beside the host program's main
// executable, whichever folder the module itself was loaded from.
#include "score_query.h"
#include "score_settings.h"

#include <QString>

namespace pelund {

// The folder of the running process's main executable (from /proc/self/exe).
QString hostDirectory();

// The database and password for the host process.
ScoreSource hostScoreSource();

} // namespace pelund
