/*
 * Converts GBK captions and texts for display and shows them in modal boxes, returning the button
 * pressed.
 */
#include "message_boxes.h"

#include "gbk.h"

namespace pelund {

QMessageBox::StandardButton showMessage(QWidget *parent, QMessageBox::Icon icon, const QByteArray &gbkCaption,
                                        const QByteArray &gbkText, QMessageBox::StandardButtons buttons) {
    QMessageBox box(icon, gbk::toDisplay(gbkCaption), gbk::toDisplay(gbkText), buttons, parent);
    // Plain text keeps characters that look like markup visible as typed.
    box.setTextFormat(Qt::PlainText);
    return static_cast<QMessageBox::StandardButton>(box.exec());
}

void showErrorReport(QWidget *parent, const QByteArray &gbkText) {
    showMessage(parent, QMessageBox::Critical, "pelund", gbkText);
}

} // namespace pelund
