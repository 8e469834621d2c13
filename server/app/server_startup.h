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

// The result stores beside the journal (the score database when it is built in), attached to
// `engine`; the caller keeps them alive as long as the engine.
std::vector<std::unique_ptr<ResultSink>> attachResultSinks(ContestEngine &engine);

} // namespace tavrin::server
