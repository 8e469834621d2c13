/*
 * Shows a score notice whose button caption doubles as the countdown's counter. Timer1Timer()
 * lowers it until the button is released, and confirm() releases it early. Button1Click() then
 * sets closable_ and closes; closeEvent() checks that flag and ends the dialog.
 */
#include "mg_gonggao.h"

#include "bevel_panel.h"
#include "gbk.h"
#include "status_text.h"
#include "vcl_look.h"

#include <QCloseEvent>
#include <QPushButton>

namespace tavrin {
namespace {

const QByteArray kClose = gbk::fromUtf8("关  闭");

} // namespace

Tchengji::Tchengji(QWidget *captureControl, QWidget *parent)
    : QDialog(parent, Qt::Dialog | Qt::CustomizeWindowHint | Qt::WindowTitleHint), captureControl_(captureControl) {
    setObjectName("chengji");
    setWindowTitle(gbk::toDisplay(gbk::fromUtf8("成绩返回公告")));
    setFixedSize(536, 319);
    setFont(look::windowFont(12));

    auto *panel = new BevelPanel(this, look::clRed);
    // Takes its size from rect(), so setFixedSize() has to come before it.
    panel->setGeometry(rect());

    Label1 = new StatusText(gbk::fromUtf8("  成绩返回公告  "), panel);
    QFont titleFont = look::windowFont(19, true);
    titleFont.setUnderline(true);
    Label1->setFont(titleFont);
    Label1->setStyleSheet("color: rgb(255,255,0)");
    Label1->setAlignment(Qt::AlignCenter);
    Label1->setGeometry(118, 12, 300, 28);

    Label4 = new StatusText(panel);
    Label4->setFont(look::windowFont(13, true));
    Label4->setStyleSheet("color: white");
    Label4->setGeometry(420, 18, 100, 20);

    resu = new StatusText(panel);
    resu->setGeometry(15, 48, 505, 180);
    resu->setAlignment(Qt::AlignCenter);
    resu->setWordWrap(true);
    resu->setFont(look::windowFont(16, true));
    resu->setStyleSheet("background: rgb(212,208,200); color: black; border: 2px groove rgb(128,128,128)");

    Label3 = new StatusText(gbk::fromUtf8("如果无任何返回结果,请联系管理员本地回收成绩"), panel);
    Label3->setFont(look::windowFont(13));
    Label3->setStyleSheet("color: white");
    Label3->setAlignment(Qt::AlignCenter);
    Label3->setGeometry(15, 238, 505, 22);

    Button1 = new QPushButton(gbk::toDisplay(kClose), panel);
    Button1->setObjectName("Button1");
    Button1->setGeometry(218, 272, 100, 32);
    // Without auto-default, Enter does not press the button even when it has the focus.
    Button1->setAutoDefault(false);
    connect(Button1, &QPushButton::clicked, this, &Tchengji::Button1Click);

    Timer1.setInterval(600);
    connect(&Timer1, &QTimer::timeout, this, &Tchengji::Timer1Timer);
    FormCreate();
    Timer1.start();
    look::centreOnDesktop(*this);
}

// Replaces the close caption with the counter's start value; it must run before Timer1 starts,
// since the first tick reads that text.
void Tchengji::FormCreate() {
    Button1->setEnabled(false);
    Button1->setText("10");
}

void Tchengji::setSubmissionKind(const QByteArray &label4) { Label4->setBytes(label4); }

// Ten ticks take the caption from "10" to "0" and the eleventh restores the close caption, so the
// button opens after 11 x 600 ms = 6.6 seconds.
void Tchengji::Timer1Timer() {
    const QString caption = Button1->text();
    if (caption != "0") {
        Button1->setText(QString::number(caption.toInt() - 1));
        return;
    }
    Button1->setText(gbk::toDisplay(kClose));
    Timer1.stop();
    Button1->setEnabled(true);
}

void Tchengji::confirm(const QByteArray &serverText) {
    resu->setBytes(serverText);
    // The timer must stop before the caption changes for good: a later tick would read the close
    // caption as 0, write "-1" and count on downwards without meeting "0".
    Timer1.stop();
    Button1->setEnabled(true);
    Label3->setBytes(gbk::fromUtf8("服务器已经正常收取到你的成绩，请核对！"));
    Button1->setText(gbk::toDisplay(kClose));
}

void Tchengji::Button1Click() {
    // The QPointer turns null if the control has been destroyed meanwhile.
    if (captureControl_)
        captureControl_->hide();
    // Set first, because close() calls closeEvent() before it returns.
    closable_ = true;
    close();
}

void Tchengji::closeEvent(QCloseEvent *event) {
    // Only the close button closes the notice; the system's close command is refused.
    if (!closable_) {
        event->ignore();
        return;
    }
    event->accept();
    // reject() does nothing in this class, so done() is what ends exec() here.
    QDialog::done(QDialog::Accepted);
}

} // namespace tavrin
