/*
 * Shows a picture that closes on a click or on timeout, whichever comes first. The one-shot timer
 * starts in the constructor, so a late show shortens the display; expired_ carries a timeout that
 * fired while hidden over to showEvent.
 */
#include "mg_welcome.h"

#include "vcl_look.h"

#include <QMouseEvent>

namespace tavrin {

Twelcome::Twelcome(QWidget *parent) : QDialog(parent, Qt::Dialog | Qt::FramelessWindowHint) {
    setObjectName("welcome");
    setFixedSize(636, 422);
    Image1 = new QLabel(this);
    Image1->setObjectName("Image1");
    Image1->setGeometry(rect());
    Image1->setScaledContents(true);
    Image1->setCursor(Qt::PointingHandCursor);
    Image1->installEventFilter(this);

    Timer1.setInterval(kShowMilliseconds);
    Timer1.setSingleShot(true);
    connect(&Timer1, &QTimer::timeout, this, &Twelcome::Timer1Timer);
    FormCreate();
    look::centreOnDesktop(*this);
}

void Twelcome::FormCreate() { Timer1.start(); }

void Twelcome::Timer1Timer() {
    // The time counts from creation: shown later than that, the splash closes at once.
    expired_ = true;
    if (isVisible())
        accept();
}

void Twelcome::Image1Click() { accept(); }

void Twelcome::showEvent(QShowEvent *event) {
    QDialog::showEvent(event);
    // Deferred to the event loop: accepting here would hide the dialog while it is still being
    // shown.
    if (expired_)
        QTimer::singleShot(0, this, &QDialog::accept);
}

bool Twelcome::eventFilter(QObject *watched, QEvent *event) {
    // QLabel has no clicked signal, so the release of any mouse button counts as one.
    if (watched == Image1 && event->type() == QEvent::MouseButtonRelease) {
        Image1Click();
        return true;
    }
    return QDialog::eventFilter(watched, event);
}

} // namespace tavrin
