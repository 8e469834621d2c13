/*
 * Creates tray icons through a replaceable function pointer. createTrayIcon calls the current
 * factory, which is the system tray one until setTrayIconFactory puts another in its place; the
 * system one gives null without a widgets application or a tray, so callers must expect no icon.
 */
#include "tray_icon.h"

#include <QApplication>
#include <QIcon>
#include <QPainter>
#include <QPixmap>
#include <QSystemTrayIcon>

namespace vostrel {
namespace {

class SystemTrayIcon : public TrayIcon {
public:
    explicit SystemTrayIcon(const QString &hint) {
        icon_.setIcon(picture());
        icon_.setToolTip(hint);
        icon_.show();
    }

private:
    // A globe: a blue disc with a meridian and an equator.
    static QIcon picture() {
        QPixmap pixmap(32, 32);
        pixmap.fill(Qt::transparent);
        QPainter p(&pixmap);
        p.setRenderHint(QPainter::Antialiasing);
        p.setBrush(QColor(0x1f, 0x5f, 0xbf));
        p.setPen(QPen(Qt::white, 2));
        p.drawEllipse(2, 2, 28, 28);
        // Shares its centre with the disc: x runs from 10 to 22 here and from 2 to 30 there, both
        // around 16, the height of the equator.
        p.drawEllipse(10, 2, 12, 28);
        p.drawLine(2, 16, 30, 16);
        return QIcon(pixmap);
    }

    QSystemTrayIcon icon_;
};

std::unique_ptr<TrayIcon> systemTrayIcon(const QString &hint) {
    // QSystemTrayIcon needs widgets, and a desktop that has a tray.
    if (!qobject_cast<QApplication *>(QCoreApplication::instance()) ||
        !QSystemTrayIcon::isSystemTrayAvailable())
        return nullptr;
    return std::make_unique<SystemTrayIcon>(hint);
}

// Never null, since setTrayIconFactory replaces nullptr with the system factory; createTrayIcon
// therefore calls it unchecked.
TrayIconFactory currentFactory = systemTrayIcon;

} // namespace

std::unique_ptr<TrayIcon> createTrayIcon(const QString &hint) { return currentFactory(hint); }

void setTrayIconFactory(TrayIconFactory factory) { currentFactory = factory ? factory : systemTrayIcon; }

} // namespace vostrel
