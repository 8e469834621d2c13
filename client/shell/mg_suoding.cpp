#include "mg_suoding.h"

#include "gbk.h"
#include "status_text.h"
#include "shell_texts.h"
#include "vcl_look.h"

#include <QApplication>
#include <QCloseEvent>
#include <QPainter>
#include <QPointer>
#include <QScreen>
#include <QTimer>

namespace tavrin {
namespace {

constexpr int kCardWidth = 536;
constexpr int kCardHeight = 348;
constexpr int kTitleHeight = 22;
const QByteArray kTitle = gbk::fromUtf8("服务端锁定客户");

} // namespace

Tsuoding::Tsuoding(QWidget *parent)
    // Not kept on top by the window system: what the contestant must answer while locked (a
    // message box, the score notice) has to come above the lock, and the event filter orders them.
    : QDialog(parent, Qt::Dialog | Qt::FramelessWindowHint) {
    setObjectName("suoding");
    setWindowTitle(gbk::toDisplay(kTitle));
    setFont(look::windowFont(12));

    Label1 = new StatusText(gbk::fromUtf8("被网络管理员锁定为暂停状态"), this);
    Label1->setFont(look::windowFont(19, true));
    Label1->setStyleSheet("color: rgb(255,0,0)");
    Label1->setAlignment(Qt::AlignCenter);

    Label2 = new StatusText(gbk::fromUtf8("请到考试主机处说明情况!"), this);
    Label2->setFont(look::windowFont(13));
    Label2->setAlignment(Qt::AlignCenter);

    suodingla = new StatusText(this);
    suodingla->hide();

    coverScreen();
    qApp->installEventFilter(this);
}

Tsuoding::~Tsuoding() { qApp->removeEventFilter(this); }

QByteArray Tsuoding::lockState() const { return suodingla->bytes(); }
void Tsuoding::setLockState(const QByteArray &state) { suodingla->setBytes(state); }

void Tsuoding::coverScreen() {
    const QScreen *screen = QGuiApplication::primaryScreen();
    setGeometry(screen ? screen->geometry() : QRect(0, 0, 800, 600));
    const QRect card = cardRect();
    Label1->setGeometry(card.left() + 8, card.top() + kTitleHeight + 170, kCardWidth - 16, 32);
    Label2->setGeometry(card.left() + 8, card.top() + kTitleHeight + 222, kCardWidth - 16, 22);
}

QRect Tsuoding::cardRect() const {
    return QRect((width() - kCardWidth) / 2, (height() - kCardHeight - kTitleHeight) / 2, kCardWidth,
                 kCardHeight + kTitleHeight);
}

void Tsuoding::showModalLocked() {
    coverScreen(); // the screen may have changed size since the window was made
    // A dialog's modal loop cannot be entered twice: a lock put back on the reconnection, while
    // the message of the lost connection is still open inside the loop of the lock it ended.
    if (inModalLoop_) {
        lockedAgain_ = true;
        return;
    }
    inModalLoop_ = true;
    do {
        lockedAgain_ = false;
        exec();
    } while (lockedAgain_ && lockState() == texts::kLocked);
    inModalLoop_ = false;
}

bool Tsuoding::FormCloseQuery() {
    if (lockState() != texts::kUnlocking)
        return false;
    setLockState({});
    return true;
}

void Tsuoding::closeEvent(QCloseEvent *event) {
    if (!FormCloseQuery()) {
        event->ignore();
        return;
    }
    event->accept();
    QDialog::done(QDialog::Rejected);
}

bool Tsuoding::eventFilter(QObject *watched, QEvent *event) {
    // While locked, a modal window that appears (a message box, the score notice) is something the
    // contestant must answer: it comes above the lock. Any other window of this client is put back
    // beneath it.
    if (event->type() == QEvent::Show && watched != this && isVisible()) {
        auto *widget = qobject_cast<QWidget *>(watched);
        if (widget && widget->isWindow()) {
            QPointer<QWidget> front = widget->isModal() ? widget : static_cast<QWidget *>(this);
            QTimer::singleShot(0, this, [this, front] {
                if (front && front->isVisible() && isVisible()) {
                    front->raise();
                    front->activateWindow();
                }
            });
        }
    }
    return QDialog::eventFilter(watched, event);
}

void Tsuoding::paintEvent(QPaintEvent *) {
    QPainter painter(this);
    QLinearGradient backdrop(0, 0, 0, height());
    backdrop.setColorAt(0, QColor(38, 52, 84));
    backdrop.setColorAt(1, QColor(14, 20, 36));
    painter.fillRect(rect(), backdrop);

    // The lock message as a classic window in the middle of the covered screen.
    const QRect card = cardRect();
    painter.fillRect(card, look::clBtnFace);
    look::drawBevel(painter, card, look::Bevel::Raised);
    const QRect title(card.left() + 3, card.top() + 3, card.width() - 6, kTitleHeight - 4);
    QLinearGradient titleFill(title.topLeft(), title.topRight());
    titleFill.setColorAt(0, QColor(10, 36, 106));
    titleFill.setColorAt(1, QColor(166, 202, 240));
    painter.fillRect(title, titleFill);
    painter.setPen(Qt::white);
    painter.setFont(look::windowFont(12, true));
    painter.drawText(title.adjusted(6, 0, 0, 0), Qt::AlignVCenter | Qt::AlignLeft, gbk::toDisplay(kTitle));

    // A padlock above the message.
    const QPoint centre(card.center().x(), card.top() + kTitleHeight + 120);
    painter.setRenderHint(QPainter::Antialiasing);
    painter.setPen(QPen(QColor(150, 20, 20), 6));
    painter.setBrush(Qt::NoBrush);
    painter.drawArc(QRect(centre.x() - 16, centre.y() - 44, 32, 40), 0, 180 * 16);
    painter.drawLine(centre.x() - 16, centre.y() - 24, centre.x() - 16, centre.y() - 14);
    painter.drawLine(centre.x() + 16, centre.y() - 24, centre.x() + 16, centre.y() - 14);
    painter.setPen(Qt::NoPen);
    painter.setBrush(QColor(200, 30, 30));
    painter.drawRoundedRect(QRect(centre.x() - 26, centre.y() - 16, 52, 38), 5, 5);
    painter.setBrush(QColor(60, 0, 0));
    painter.drawEllipse(QPoint(centre.x(), centre.y() + 1), 5, 5);
    painter.drawRect(centre.x() - 2, centre.y() + 3, 4, 10);
}

} // namespace tavrin
