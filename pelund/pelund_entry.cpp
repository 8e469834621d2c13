// The module's one export. The host calls it in its user-interface thread; it shows the score
// window modally and returns when the window closes.
#include "Unit1.h"
#include "host_settings.h"

#include <QApplication>
#include <QFile>
#include <QThread>

#include <cstdio>
#include <memory>

namespace {

// A host without Qt gets an application object for the length of the call.
std::unique_ptr<QApplication> applicationForTheCall() {
    if (QCoreApplication::instance())
        return nullptr;
    static int argc = 1;
    static char name[] = "pelund";
    static char *argv[] = {name, nullptr};
    return std::make_unique<QApplication>(argc, argv);
}

// The host's own database, or the file a host names for this call (an archived contest's).
pelund::ScoreSource scoreSourceForTheCall() {
    pelund::ScoreSource source = pelund::hostScoreSource();
    if (const QByteArray other = qgetenv("TAVRIN_PELUND_DATABASE"); !other.isEmpty())
        source.databasePath = QFile::decodeName(other);
    return source;
}

} // namespace

extern "C" __attribute__((visibility("default"))) void pelundc(const char * /*unused, may be null*/) {
    const std::unique_ptr<QApplication> ownApplication = applicationForTheCall();
    if (!qobject_cast<QApplication *>(QCoreApplication::instance())) {
        std::fputs("pelund: the host runs a Qt application without widgets; cannot show the score window\n", stderr);
        return;
    }
    if (QThread::currentThread() != QCoreApplication::instance()->thread()) {
        std::fputs("pelund: pelundc must be called in the thread of the host's Qt application\n", stderr);
        return;
    }
    pelund::Tmaincj window(scoreSourceForTheCall());
    if (!window.FormCreate())
        return;
    window.exec();
}
