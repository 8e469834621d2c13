#pragma once
// The contest a server runs, kept beside its journal so that a restart reopens it: the settings
// (the text itself included), when it started and the roster. A small ini file (GBK), replaced
// atomically; the results are the journal's.
#include "contest_engine.h"

#include <QDateTime>
#include <optional>
#include <vector>

namespace tavrin::server {

struct KeptContest {
    ContestSettings settings;
    QDateTime started;             // UTC
    std::vector<RosterRow> roster; // rows of clients that identified, as they stood
};

// Beside the journal, named after it: "tavrin-results.journal" keeps "tavrin-results.journal.contest".
QString keptContestPath(const QString &journalPath);

// nullopt with an empty `error` when there is no such file, with the reason when it does not
// read as a kept contest (a value missing or out of range, a text the edition does not take).
std::optional<KeptContest> readKeptContest(const QString &path, QString *error);
bool writeKeptContest(const QString &path, const KeptContest &contest, QString *error);

} // namespace tavrin::server
