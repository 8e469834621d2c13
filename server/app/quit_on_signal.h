#pragma once
// SIGINT and SIGTERM end the event loop normally, so the engine can journal what is waiting.
#include <QObject>

namespace tavrin::server {

void quitOnTerminationSignals(QObject *parent);

} // namespace tavrin::server
