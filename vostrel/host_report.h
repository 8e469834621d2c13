#pragma once
// How the module tells its host of a problem that the client alone cannot make good: a form
// submission that could not be recorded. The host names a receiver through the export
// tolmiisSetReport; without one the client's error page is all there is.
#include <QByteArray>

namespace vostrel {

// Called on the server's thread with one line of GBK text (no line end).
using HostReport = void (*)(void *context, const char *gbkText);

void setHostReport(HostReport report, void *context);
void reportToHost(const QByteArray &gbkText);

} // namespace vostrel
