#pragma once
// Loads the two modules from the program's own folder and calls their entry points.
#include <QString>

namespace tavrin::server {

// Shows the score window (pelundc); returns when it is closed. False with a reason if the
// module or its entry point cannot be found.
bool showScoreWindow(QString *error);

// Starts web publishing of `documentFolder` on `port` (tolmiis); it keeps serving on this
// thread's event loop. False with a reason if the module is missing or the server did not start.
bool startWebPublishing(const QString &documentFolder, int port, QString *error);

} // namespace tavrin::server
