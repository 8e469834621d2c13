/*
 * Loads shared libraries from the program's folder, finds C functions in them by name and calls
 * them. Both public functions return false with a reason when the library or function is not
 * found. The choice of score database travels through an environment variable, while web reports
 * come back through a registered callback. dlsym checks no types, so the function pointer types
 * here must match the modules exactly.
 */
#include "module_host.h"

#include "gbk.h"

#include <QCoreApplication>
#include <QDir>
#include <QFile>

#include <dlfcn.h>

namespace tavrin::server {
namespace {

// Modules stay loaded for the life of the program: a started web server lives in its code.
void *entryPoint(const char *library, const char *symbol, QString *error) {
    const QString path = QDir(QCoreApplication::applicationDirPath()).filePath(QString::fromLatin1(library));
    // RTLD_NOW resolves the library's functions at once, so a missing one fails here with a
    // message and not in a later call. RTLD_LOCAL keeps its symbols out of the lookup for other
    // libraries.
    void *handle = ::dlopen(QFile::encodeName(path).constData(), RTLD_NOW | RTLD_LOCAL);
    if (!handle) {
        *error = QStringLiteral("无法加载 %1：%2").arg(path, QString::fromLocal8Bit(::dlerror()));
        return nullptr;
    }
    void *entry = ::dlsym(handle, symbol);
    if (!entry)
        *error = QStringLiteral("%1 中没有 %2").arg(path, QString::fromLatin1(symbol));
    return entry;
}

// The module calls back through a plain function; the host's receiver lives here.
WebReport &webReport() {
    static WebReport receiver;
    return receiver;
}

// The context pointer is unused, since the receiver is found through webReport. Calling an empty
// std::function would throw, hence the test.
void passWebReport(void *, const char *gbkText) {
    if (webReport())
        webReport()(gbk::toDisplay(QByteArray(gbkText)));
}

} // namespace

bool showScoreWindow(QString *error, const QString &archivedContest) {
    using Pelundc = void (*)(const char *);
    auto pelundc = reinterpret_cast<Pelundc>(entryPoint("libpelund.so", "pelundc", error));
    if (!pelundc)
        return false;
    if (archivedContest.isEmpty()) {
        pelundc(nullptr);
        return true;
    }
    const QString database = QDir(archivedContest).filePath(QStringLiteral("pelund.dcd"));
    // Checked before the module is called, so that a missing archive gives a reason and opens no
    // window.
    if (!QFile::exists(database)) {
        *error = QStringLiteral("%1 中没有成绩数据库").arg(archivedContest);
        return false;
    }
    // The module reads its own database unless the host names another for the call.
    qputenv("TAVRIN_PELUND_DATABASE", QFile::encodeName(database));
    pelundc(nullptr);
    // Cleared once the window has closed, or the next call without an archive would still open
    // this database.
    qunsetenv("TAVRIN_PELUND_DATABASE");
    return true;
}

bool startWebPublishing(const QString &documentFolder, int port, WebReport report, QString *error) {
    using Tolmiis = int (*)(const char *, const char *, const char *);
    using SetReport = void (*)(void (*)(void *, const char *), void *);
    auto tolmiis = reinterpret_cast<Tolmiis>(entryPoint("libvostrel.so", "tolmiis", error));
    auto setReport = reinterpret_cast<SetReport>(entryPoint("libvostrel.so", "tolmiisSetReport", error));
    if (!tolmiis || !setReport)
        return false;
    // The receiver and callback are in place before the server starts, so a report made during the
    // start is delivered too.
    webReport() = std::move(report);
    setReport(passWebReport, nullptr);
    const QByteArray folder = QFile::encodeName(documentFolder);
    const QByteArray portText = QByteArray::number(port);
    // 1 is the module's answer for a started server; any other value counts as failure.
    if (tolmiis(folder.constData(), portText.constData(), "") != 1) {
        *error = QStringLiteral("网页发布没有启动（端口 %1 可能已被占用）").arg(port);
        return false;
    }
    return true;
}

} // namespace tavrin::server
