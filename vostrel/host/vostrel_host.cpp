// vostrel-host DOCDIR PORT: loads libvostrel.so, starts its server and serves until SIGTERM or
// SIGINT. The record file "CgiFrm1.txt" lands beside this program, as beside any host; what the
// module reports (a submission it could not record) goes to standard error.
#include "descriptor_limit.h"
#include "gbk.h"

#include <QCoreApplication>
#include <QSocketNotifier>

#include <dlfcn.h>
#include <fcntl.h>
#include <signal.h>
#include <unistd.h>

#include <climits>
#include <cstdio>
#include <string>

namespace {

using Tolmiis = int (*)(const char *, const char *, const char *);
using SetReport = void (*)(void (*)(void *, const char *), void *);

int signalPipe[2];

void onSignal(int) {
    const char byte = 1;
    const ssize_t n = ::write(signalPipe[1], &byte, 1);
    static_cast<void>(n);
}

void printReport(void *, const char *gbkText) {
    std::fprintf(stderr, "vostrel-host: %s\n", gbk::toDisplay(gbkText).toUtf8().constData());
}

// Beside this program first, so a copied pair of host and library stays together.
void *loadModule() {
    char exe[PATH_MAX];
    const ssize_t n = ::readlink("/proc/self/exe", exe, sizeof exe - 1);
    if (n > 0) {
        std::string path(exe, static_cast<size_t>(n));
        path = path.substr(0, path.rfind('/') + 1) + "libvostrel.so";
        if (void *handle = ::dlopen(path.c_str(), RTLD_NOW | RTLD_LOCAL))
            return handle;
    }
    return ::dlopen("libvostrel.so", RTLD_NOW | RTLD_LOCAL);
}

} // namespace

int main(int argc, char **argv) {
    // Every connection costs a descriptor, and the usual soft limit of 1024 is soon reached: a
    // host takes all the hard limit allows (the module, a guest in the host, leaves the limits alone).
    tavrin::listening::raiseDescriptorLimit();
    // A peer that has gone shows in the failed write itself; the signal would only end the host.
    // Ignored before the module starts, which then spares holding it back around every write.
    ::signal(SIGPIPE, SIG_IGN);
    if (argc != 3) {
        std::fprintf(stderr, "usage: vostrel-host DOCDIR PORT\n");
        return 2;
    }
    void *module = loadModule();
    if (!module) {
        std::fprintf(stderr, "vostrel-host: %s\n", ::dlerror());
        return 1;
    }
    auto tolmiis = reinterpret_cast<Tolmiis>(::dlsym(module, "tolmiis"));
    if (!tolmiis) {
        std::fprintf(stderr, "vostrel-host: no tolmiis in the module\n");
        return 1;
    }
    if (auto setReport = reinterpret_cast<SetReport>(::dlsym(module, "tolmiisSetReport")))
        setReport(printReport, nullptr);
    // This host runs nothing but Qt's own loop, so Qt's plain poll dispatcher serves; it is
    // lighter than the one that also drives other glib users. Read when the module makes the
    // application, so set before the call.
    qputenv("QT_NO_GLIB", "1");
    if (::pipe2(signalPipe, O_CLOEXEC) != 0 || tolmiis(argv[1], argv[2], "") != 1) {
        std::fprintf(stderr, "vostrel-host: the server could not start on port %s\n", argv[2]);
        return 1;
    }
    // The module made the Qt application, as it does for any host without one; run its loop
    // until a signal arrives through the pipe.
    struct sigaction action = {};
    action.sa_handler = onSignal;
    ::sigaction(SIGTERM, &action, nullptr);
    ::sigaction(SIGINT, &action, nullptr);
    {
        QSocketNotifier stop(signalPipe[0], QSocketNotifier::Read);
        QObject::connect(&stop, &QSocketNotifier::activated, [] { QCoreApplication::quit(); });
        std::fprintf(stderr, "vostrel-host: serving %s on port %s\n", argv[1], argv[2]);
        QCoreApplication::exec();
    }
    ::dlclose(module);   // ends the server and its connections
    return 0;
}
