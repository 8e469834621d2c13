#pragma once
// From the command line to a configured engine: settings, text, journal, the contest kept
// beside it and the result stores.
#include "contest_engine.h"
#include "kept_contest.h"
#include "server_options.h"

#include <memory>
#include <optional>
#include <vector>

namespace tavrin::server {

struct StartupConfig {
    ServerSetup setup;
    ContestSettings settings;        // the kept contest's, with what the command line names instead
    std::optional<KeptContest> kept; // the contest to reopen; none at the first start
    QStringList notes;               // for the log: what the command line changed of the kept contest
    QString damagedKept;             // why the kept contest does not read; set it aside before serving
};

// Reads the settings file, the kept contest and the text file the options name. Options that
// are given override the kept contest's settings. A kept contest whose journal is gone gives
// its settings only. Call with an application object.
std::optional<StartupConfig> configFromOptions(const ServerOptions &options, QString *error);

// A kept contest that does not read is renamed "….damaged" (never overwritten) and the server
// starts a new one; says so in `config.notes`. False with the reason when it cannot be renamed:
// the server must not start then. Call once this process owns the journal.
bool setAsideDamagedKeptContest(StartupConfig &config, QString *error);

// The result stores beside the journal (the score database when it is built in, holding the
// results that count under the engine's rule). Make them once the engine has claimed the
// journal, and keep them longer than the engine: its last flush still reaches them.
std::vector<std::unique_ptr<ResultSink>> makeResultSinks(const ContestEngine &engine);

} // namespace tavrin::server
