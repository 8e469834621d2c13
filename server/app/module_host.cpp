#include "module_host.h"

#include <QCoreApplication>
#include <QDir>
#include <QFile>

#include <dlfcn.h>

namespace tavrin::server {
namespace {

// Modules stay loaded for the life of the program: a started web server lives in its code.
void *entryPoint(const char *library, const char *symbol, QString *error) {
    const QString path = QDir(QCoreApplication::applicationDirPath()).filePath(QString::fromLatin1(library));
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

} // namespace

bool showScoreWindow(QString *error) {
    using Pelundc = void (*)(const char *);
    auto pelundc = reinterpret_cast<Pelundc>(entryPoint("libpelund.so", "pelundc", error));
    if (!pelundc)
        return false;
    pelundc(nullptr);
    return true;
}

bool startWebPublishing(const QString &documentFolder, int port, QString *error) {
    using Tolmiis = int (*)(const char *, const char *, const char *);
    auto tolmiis = reinterpret_cast<Tolmiis>(entryPoint("libvostrel.so", "tolmiis", error));
    if (!tolmiis)
        return false;
    const QByteArray folder = QFile::encodeName(documentFolder);
    const QByteArray portText = QByteArray::number(port);
    if (tolmiis(folder.constData(), portText.constData(), "") != 1) {
        *error = QStringLiteral("网页发布没有启动（端口 %1 可能已被占用）").arg(port);
        return false;
    }
    return true;
}

} // namespace tavrin::server
