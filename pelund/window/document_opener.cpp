#include "document_opener.h"

#include <QDesktopServices>
#include <QProcess>
#include <QUrl>

namespace pelund {

constexpr int kQueryTimeoutMs = 5000;

bool DesktopDocumentOpener::open(const QString &path, const QString &mimeType) {
    // xdg-open itself starts even when nothing can show the file; ask first.
    QProcess query;
    query.start(QStringLiteral("xdg-mime"), {QStringLiteral("query"), QStringLiteral("default"), mimeType});
    if (!query.waitForFinished(kQueryTimeoutMs) || query.exitStatus() != QProcess::NormalExit || query.exitCode() != 0)
        return false;
    if (query.readAllStandardOutput().trimmed().isEmpty())
        return false;
    return QDesktopServices::openUrl(QUrl::fromLocalFile(path));
}

} // namespace pelund
