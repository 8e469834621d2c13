// The module's exports: tolmiis starts a server, which lives on the caller's thread until its
// owner is closed or the library is unloaded; tolmiisSetReport names where problems go.
#include "Vostrel1.h"
#include "host_report.h"

#include <QApplication>
#include <QCoreApplication>
#include <QList>
#include <QPointer>
#include <QThread>

namespace vostrel {
namespace {

// Every server the library started. A library's static objects are destroyed when it is
// unloaded (or at exit), which ends them all. A Qt application made here for a host without one
// is left to the end of the process: Qt cannot be torn down from an exit handler.
class LibraryOwner {
public:
    ~LibraryOwner() {
        for (const QPointer<Ttolmweb> &window : windows_)
            delete window.data();
    }

    QObject *application() {
        if (!QCoreApplication::instance())
            createApplication();
        QObject *app = QCoreApplication::instance();
        return app->thread() == QThread::currentThread() ? app : nullptr;
    }

    void adopt(Ttolmweb *window) { windows_.append(window); }

private:
    // Widgets (for the tray icon) only where a display is named; a host without one still serves.
    static void createApplication() {
        static int argc = 1;
        static char name[] = "vostrel";
        static char *argv[] = {name, nullptr};
        const bool display = !qEnvironmentVariableIsEmpty("DISPLAY") ||
                             !qEnvironmentVariableIsEmpty("WAYLAND_DISPLAY") ||
                             !qEnvironmentVariableIsEmpty("QT_QPA_PLATFORM");
        if (display)
            new QApplication(argc, argv);
        else
            new QCoreApplication(argc, argv);
    }

    QList<QPointer<Ttolmweb>> windows_;
};

LibraryOwner &libraryOwner() {
    static LibraryOwner owner;
    return owner;
}

} // namespace
} // namespace vostrel

extern "C" __attribute__((visibility("default"))) int tolmiis(const char *docDir, const char *port,
                                                              const char * /*unused*/) {
    using namespace vostrel;
    auto *window = new Ttolmweb(libraryOwner().application());
    QString error;
    if (!window->startServing(docDir ? docDir : "", port ? port : "", &error)) {
        delete window;   // removes its icon and releases the server
        return 0;
    }
    libraryOwner().adopt(window);
    return 1;
}

// The host's receiver of problems no client can make good (a submission that was not recorded),
// as one line of GBK text; a null `report` stops the reports.
extern "C" __attribute__((visibility("default"))) void tolmiisSetReport(void (*report)(void *context,
                                                                                   const char *gbkText),
                                                                      void *context) {
    vostrel::setHostReport(report, context);
}
