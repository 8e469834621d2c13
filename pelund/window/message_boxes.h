#pragma once
// Modal message boxes with the module's GBK captions and texts.
#include <QByteArray>
#include <QMessageBox>

class QWidget;

namespace pelund {

QMessageBox::StandardButton showMessage(QWidget *parent, QMessageBox::Icon icon, const QByteArray &gbkCaption,
                                        const QByteArray &gbkText,
                                        QMessageBox::StandardButtons buttons = QMessageBox::Ok);

// What an error that no handler catches shows: the error's text, an error icon, one OK button.
void showErrorReport(QWidget *parent, const QByteArray &gbkText);

} // namespace pelund
