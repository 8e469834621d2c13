#pragma once
// Opens a saved document with the desktop's default application for its type.
#include <QString>

namespace pelund {

class DocumentOpener {
public:
    virtual ~DocumentOpener() = default;
    // False when the desktop has no application for the file or cannot start it.
    virtual bool open(const QString &path, const QString &mimeType) = 0;
};

// The desktop's own: asks xdg-mime for a default application, then starts it through Qt.
class DesktopDocumentOpener : public DocumentOpener {
public:
    bool open(const QString &path, const QString &mimeType) override;
};

} // namespace pelund
