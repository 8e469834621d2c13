#pragma once
// Reads the score table in a child process. libmdb crashes on some damaged files (a changed
// byte in the catalog is enough), and the module runs inside its host, the teacher's contest
// console, which must outlive any file it is shown: a child that dies is a database that
// cannot be opened.
#include "jet_score_reader.h"

namespace pelund {

JetReadResult readJetScoreTableIsolated(const QString &path, const QString &password);

} // namespace pelund
