#pragma once
// Loads the two modules from the program's own folder and calls their entry points.
#include <QString>

#include <functional>

namespace tavrin::server {

// Shows the score window (pelundc) on pelund.dcd beside the program, or on the one in
// `archivedContest` (an archived contest's folder); returns when it is closed. False with a
// reason if the module, its entry point or the archived database cannot be found.
bool showScoreWindow(QString *error, const QString &archivedContest = {});

// What the web module reports to its host (a form submission it could not record), as text.
using WebReport = std::function<void(const QString &line)>;

// Starts web publishing of `documentFolder` on `port` (tolmiis); it keeps serving on this
// thread's event loop and tells `report` of what it could not do. False with a reason if the
// module is missing or the server did not start.
bool startWebPublishing(const QString &documentFolder, int port, WebReport report, QString *error);

} // namespace tavrin::server
