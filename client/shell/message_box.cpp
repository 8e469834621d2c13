/*
 * Turns GBK caption and text into display strings and runs the box in a nested event loop. Timers
 * and network events go on while it is open, so callers must recheck their state after it returns.
 */
#include "message_box.h"

#include "gbk.h"

namespace tavrin {
namespace {

QMessageBox::Icon iconOf(MessageIcon icon) {
    switch (icon) {
    case MessageIcon::Error:
        return QMessageBox::Critical;
    case MessageIcon::Warning:
        return QMessageBox::Warning;
    case MessageIcon::Question:
        return QMessageBox::Question;
    case MessageIcon::Information:
        return QMessageBox::Information;
    }
    return QMessageBox::NoIcon;
}

} // namespace

QMessageBox::StandardButton ShowMessageBox(QWidget *owner, MessageIcon icon, const QByteArray &caption,
                                           const QByteArray &text, QMessageBox::StandardButtons buttons) {
    QString shown = gbk::toDisplay(text);
    // The pair goes first; replacing single returns first would turn "\r\n" into two breaks.
    // trimmed() then drops the blank lines around the text.
    shown.replace(QLatin1String("\r\n"), QLatin1String("\n")).replace(QLatin1Char('\r'), QLatin1Char('\n'));
    QMessageBox box(iconOf(icon), gbk::toDisplay(caption), shown.trimmed(), buttons, owner);
    box.setProperty(kMessageTextProperty, text);
    box.setProperty(kMessageCaptionProperty, caption);
    return static_cast<QMessageBox::StandardButton>(box.exec());
}

} // namespace tavrin
