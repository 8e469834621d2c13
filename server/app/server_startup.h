#pragma once
// From the command line to a configured engine: settings, text, journal and result stores.
#include "contest_engine.h"
#include "server_options.h"

#include <memory>
#include <optional>
#include <vector>

namespace tavrin::server {

struct StartupConfig {
    ServerSetup setup;
    ContestSettings settings;
};

// Reads the text file and the settings file the options name. Call with an application object.
std::optional<StartupConfig> configFromOptions(const ServerOptions &options, QString *error);

// The result stores beside the journal (the score database when it is built in). Make them
// once the engine has claimed the journal, and keep them longer than the engine: its last
// flush still reaches them.
std::vector<std::unique_ptr<ResultSink>> makeResultSinks();

} // namespace tavrin::server
