/*
 * Collects the contestant's details and the server address and hands them on by signal; the
 * receiver opens the connections. Button1Click() checks the fields, shows the busy caption, emits
 * loginRequested() and disables the button, which enableLoginButton() makes usable again. The ini
 * file is read twice: for the edition, which words the title and banner, and for the address in
 * FormCreate(). Key presses in the four fields pass through eventFilter() first, so that Enter
 * moves the focus instead of pressing a button.
 */
#include "mg_login.h"

#include "client_edition.h"

#include "client_ini.h"
#include "gbk.h"
#include "gbk_field_validator.h"
#include "message_box.h"
#include "status_text.h"
#include "report_fields.h"
#include "shell_texts.h"
#include "vcl_look.h"

#include <QCloseEvent>
#include <QKeyEvent>
#include <QLineEdit>
#include <QPainter>
#include <QPushButton>
#include <QRegularExpression>

namespace tavrin {
namespace {

constexpr int kFieldLeft = 212;
constexpr int kFieldWidth = 186;
constexpr int kAddressMaxLength = 15; // the longest dotted IPv4 address

const QByteArray kLoginCaption = gbk::fromUtf8("  登   陆");
const QByteArray kBusyCaption = gbk::fromUtf8("正在...");
const QByteArray kFrameBytesRefused = gbk::fromUtf8(
    "\r信息提示:\r\r　　姓名、编号和班级中不能含有“·”或“‖”，它们是网络传输的分隔符，请修改后再登陆！　　\r\r");

// The picture panel on the left: the keys of the idle picture's motif, drawn.
class SidePicture : public QWidget {
public:
    using QWidget::QWidget;

protected:
    // Each key is painted from back to front: a shadow shifted by 3 pixels, the body, the smaller
    // cap, then the letter. Odd keys move 34 pixels right, giving a zigzag: the second key (i = 1)
    // starts at x = 28 + 34 = 62, y = 40 + 58 = 98.
    void paintEvent(QPaintEvent *) override {
        QPainter p(this);
        QLinearGradient fill(0, 0, 0, height());
        fill.setColorAt(0, QColor(29, 59, 114));
        fill.setColorAt(1, QColor(11, 22, 48));
        p.fillRect(rect(), fill);
        p.setRenderHint(QPainter::Antialiasing);
        p.setFont(look::windowFont(20, true));
        const char *letters[] = {"T", "A", "V"};
        for (int i = 0; i < 3; ++i) {
            const QRect key(28 + (i % 2) * 34, 40 + i * 58, 48, 48);
            p.setPen(Qt::NoPen);
            p.setBrush(QColor(0, 0, 0, 90));
            p.drawRoundedRect(key.translated(3, 3), 7, 7);
            p.setBrush(QColor(244, 241, 234));
            p.drawRoundedRect(key, 7, 7);
            p.setBrush(QColor(220, 214, 200));
            p.drawRoundedRect(key.adjusted(4, 3, -4, -8), 5, 5);
            p.setPen(QColor(27, 47, 87));
            p.drawText(key.adjusted(0, 0, 0, -6), Qt::AlignCenter, letters[i]);
        }
        p.setPen(QColor(255, 216, 74));
        p.setFont(look::windowFont(11));
        p.drawText(QRect(0, height() - 30, width(), 20), Qt::AlignCenter, "Tavrin 6.3.0");
    }
};

// The banner at the top right.
class Banner : public QWidget {
public:
    Banner(Edition edition, QWidget *parent) : QWidget(parent), edition_(edition) {}

protected:
    void paintEvent(QPaintEvent *) override {
        QPainter p(this);
        QLinearGradient fill(0, 0, width(), 0);
        fill.setColorAt(0, QColor(10, 36, 106));
        fill.setColorAt(1, QColor(166, 202, 240));
        p.fillRect(rect(), fill);
        p.setPen(Qt::white);
        p.setFont(look::windowFont(20, true));
        p.drawText(rect().adjusted(16, 0, 0, 0), Qt::AlignVCenter | Qt::AlignLeft,
                   gbk::toDisplay(gbk::fromUtf8("客户登陆")));
        p.setFont(look::windowFont(11));
        p.setPen(QColor(255, 216, 74));
        p.drawText(rect().adjusted(0, 0, -12, -6), Qt::AlignBottom | Qt::AlignRight,
                   edition_ == Edition::Chinese ? "Chinese edition" : "English edition");
    }

private:
    Edition edition_;
};

} // namespace

// The loopback address, which reaches a server on this same computer.
const char *const Tlogin::kDefaultServerAddress = "127.0.0.1";

Tlogin::Tlogin(const QString &iniPath, QWidget *parent)
    : QDialog(parent, Qt::Dialog | Qt::CustomizeWindowHint | Qt::WindowTitleHint | Qt::WindowCloseButtonHint) {
    setObjectName("login");
    // Read before anything is built, since both the window title and the banner depend on it.
    const Edition edition = ReadEdition(iniPath);
    setWindowTitle(gbk::toDisplay(gbk::fromUtf8(edition == Edition::Chinese ? "Tavrin软件中文版 - 客户登陆"
                                                                            : "Tavrin软件英文版 - 客户登陆")));
    setFixedSize(415, 243);
    setFont(look::windowFont(12));
    setAutoFillBackground(true);
    QPalette face = palette();
    face.setColor(QPalette::Window, look::clBtnFace);
    setPalette(face);

    Image1 = new SidePicture(this);
    Image1->setGeometry(0, 0, 130, 243);
    Image2 = new Banner(edition, this);
    Image2->setGeometry(130, 0, 285, 52);

    // Created in tab order: name, number, class, the two buttons, then the address.
    Edit2 = addField("姓  名:", 66, kNameMaxBytes, false);
    Edit3 = addField("编　号:", 96, kNumberMaxBytes, true);
    Edit4 = addField("班　级:", 126, kClassMaxBytes, false);

    Button1 = new QPushButton(gbk::toDisplay(kLoginCaption), this);
    Button1->setGeometry(kFieldLeft, 196, 88, 30);
    Button2 = new QPushButton(gbk::toDisplay(gbk::fromUtf8("  退   出")), this);
    Button2->setGeometry(kFieldLeft + 98, 196, 88, 30);
    connect(Button1, &QPushButton::clicked, this, &Tlogin::Button1Click);
    connect(Button2, &QPushButton::clicked, this, &Tlogin::Button2Click);

    Edit1 = addField("地　址:", 156, kAddressMaxLength, false);
    Edit1->setMaxLength(kAddressMaxLength);
    Edit1->setStyleSheet("QLineEdit { background: rgb(166,202,240); color: rgb(255,0,0); font-weight: bold; }");

    const char *names[] = {"Edit1", "Edit2", "Edit3", "Edit4", "Button1", "Button2"};
    QWidget *widgets[] = {Edit1, Edit2, Edit3, Edit4, Button1, Button2};
    for (int i = 0; i < 6; ++i)
        widgets[i]->setObjectName(names[i]);
    // Each call places the second widget after the first, so the pairs build one chain and must
    // stay in this order.
    setTabOrder(Edit2, Edit3);
    setTabOrder(Edit3, Edit4);
    setTabOrder(Edit4, Button1);
    setTabOrder(Button1, Button2);
    setTabOrder(Button2, Edit1);

    // Needs Edit1 to exist already, as it fills in the address.
    FormCreate(iniPath);
    Edit2->setFocus();
    look::centreOnDesktop(*this);
}

// Builds one row, a coloured caption and its edit; the dialog owns both and the edit owns its
// validator. The limit counts GBK bytes, not characters. The label must be UTF-8, since it is
// converted from that and its first character decides the colour: red for the address, blue for
// the others.
QLineEdit *Tlogin::addField(const char *label, int top, int maxBytes, bool digitsOnly) {
    auto *caption = new StatusText(gbk::fromUtf8(label), this);
    caption->setGeometry(148, top + 2, 62, 18);
    const bool address = QByteArray(label).startsWith("地");
    caption->setStyleSheet(address ? "color: rgb(255,0,0)" : "color: rgb(0,0,255)");
    auto *edit = new QLineEdit(this);
    edit->setGeometry(kFieldLeft, top, kFieldWidth, 22);
    edit->setValidator(new GbkFieldValidator(maxBytes, digitsOnly, edit));
    // Without this the edit's key presses would not reach eventFilter(), and Enter would no longer
    // step through the fields.
    edit->installEventFilter(this);
    return edit;
}

void Tlogin::FormCreate(const QString &iniPath) {
    // A missing, unreadable or garbled client.ini leaves the default address in place.
    Edit1->setText(kDefaultServerAddress);
    wire::IniFile ini;
    if (!ini.load(iniPath))
        return;
    const auto address = ini.value(wire::kServerSection, wire::kServerAddressKey);
    static const QRegularExpression hostName("^[A-Za-z0-9.-]{1,15}$");
    if (address && hostName.match(QString::fromLatin1(*address)).hasMatch())
        Edit1->setText(QString::fromLatin1(*address));
}

QByteArray Tlogin::name() const { return gbk::fromDisplay(Edit2->text()); }
QByteArray Tlogin::number() const { return gbk::fromDisplay(Edit3->text()); }
QByteArray Tlogin::className() const { return gbk::fromDisplay(Edit4->text()); }
QByteArray Tlogin::serverAddress() const { return gbk::fromDisplay(Edit1->text()); }

// Undoes what Button1Click() leaves behind, the busy caption and the disabled button. The main
// window also calls it before it shows the login again.
void Tlogin::enableLoginButton(const QByteArray &caption) {
    Button1->setText(gbk::toDisplay(caption));
    Button1->setEnabled(true);
}

QByteArray Tlogin::Button1Caption() const { return gbk::fromDisplay(Button1->text()); }

// Tests the converted bytes, the form in which the fields are sent, and returns the first hit in
// the order name, number, class, or null when none has one. The address is not among them.
QLineEdit *Tlogin::firstFieldWithFrameBytes() const {
    for (QLineEdit *edit : {Edit2, Edit3, Edit4})
        if (holdsFrameBytes(gbk::fromDisplay(edit->text())))
            return edit;
    return nullptr;
}

// An empty field only receives the focus, with no message. This check runs before the one for
// separators, so at most one complaint appears per click, and no signal goes out until both have
// passed.
void Tlogin::Button1Click() {
    for (QLineEdit *edit : {Edit2, Edit3, Edit4}) {
        if (edit->text().isEmpty()) {
            edit->setFocus();
            return;
        }
    }
    // A field holding the frame's own characters would reach the server broken.
    if (QLineEdit *broken = firstFieldWithFrameBytes()) {
        ShowMessageBox(this, MessageIcon::Warning, texts::kNetworkCaption, kFrameBytesRefused);
        broken->setFocus();
        return;
    }
    Button1->setText(gbk::toDisplay(kBusyCaption));
    emit loginRequested(name(), number(), Edit1->text());
    Button1->setEnabled(false);
}

// Only signals; unlike the close box it neither closes the dialog nor emits closing().
void Tlogin::Button2Click() { emit exitRequested(); }

// Runs for the close box and for a close() from the main window after a successful login alike.
// The result is Rejected both times, so it says nothing about success; the receiver of closing()
// asks the link whether it is connected. done() is called directly because reject() is empty here.
void Tlogin::closeEvent(QCloseEvent *event) {
    event->accept();
    emit closing();
    QDialog::done(QDialog::Rejected);
}

// Returning true consumes the key. Otherwise the dialog would take Enter as a press of its default
// button and try to log in from a half-filled form. On the login button Enter works as usual,
// since no filter is installed there.
bool Tlogin::EditKeyPress(QLineEdit *edit, QKeyEvent *event) {
    if (event->key() != Qt::Key_Return && event->key() != Qt::Key_Enter)
        return false;
    // Enter walks address -> name -> number -> class -> login button.
    QWidget *next = edit == Edit1 ? Edit2 : edit == Edit2 ? Edit3 : edit == Edit3 ? Edit4 : static_cast<QWidget *>(Button1);
    next->setFocus();
    return true;
}

// Sees events before the edit does. Other keys return false from EditKeyPress() and go on to the
// edit, so typing is unaffected.
bool Tlogin::eventFilter(QObject *watched, QEvent *event) {
    if (event->type() == QEvent::KeyPress) {
        auto *edit = qobject_cast<QLineEdit *>(watched);
        if (edit && EditKeyPress(edit, static_cast<QKeyEvent *>(event)))
            return true;
    }
    return QDialog::eventFilter(watched, event);
}

} // namespace tavrin
