#pragma once
// The notification-area icon, behind a narrow interface: the real one exists only where a
// tray exists, and tests put their own factory in its place.
#include <QString>

#include <memory>

namespace vostrel {

class TrayIcon {
public:
    virtual ~TrayIcon() = default;
};

using TrayIconFactory = std::unique_ptr<TrayIcon> (*)(const QString &hint);

// An icon showing `hint` as its tooltip, or none where there is no tray.
std::unique_ptr<TrayIcon> createTrayIcon(const QString &hint);

// Replaces how icons are made; nullptr restores the real tray.
void setTrayIconFactory(TrayIconFactory factory);

} // namespace vostrel
