#include "myedit.h"

#include "copy_data_event.h"
#include "gbk.h"
#include "input_methods.h"

#include <QCoreApplication>
#include <QGuiApplication>
#include <QInputMethod>
#include <QKeyEvent>

namespace tavrin {
namespace {

constexpr char32_t Backspace = 8, Tab = 9, LineFeed = 10, CarriageReturn = 13, Escape = 27;

// Keys whose work is the edit's own; they produce no token.
bool leftToTheEdit(const QKeyEvent *event) {
    const QString text = event->text();
    if (event->key() == Qt::Key_Delete)   // its text is DEL on this desktop, but it is no character
        return true;
    return text.size() == 1 && (text[0] == QChar(Backspace) || text[0] == QChar(CarriageReturn) ||
                                text[0] == QChar(Escape));
}

QByteArray escaped(unsigned char byte) {
    return '&' + QByteArray::number(byte, 16).toUpper().rightJustified(2, '0');
}

} // namespace

Tmyedit::Tmyedit(QWidget *parent) : QLineEdit(parent) {
    // The text is the input-method lock, so keys must never edit it; a read-only edit also shows no
    // caret. Input-method commits still have to reach us.
    setReadOnly(true);
    setAttribute(Qt::WA_InputMethodEnabled, true);
    setFrame(false);
    setCursor(Qt::PointingHandCursor);
    connect(QGuiApplication::inputMethod(), &QInputMethod::localeChanged, this, &Tmyedit::inputLanguageChanged);
}

QObject *Tmyedit::target() const { return target_ ? target_.data() : window(); }

void Tmyedit::requireInputMethod(const QByteArray &name) {
    setInputMethodName(name);
    setText(QStringLiteral("1"));
}

QByteArray Tmyedit::tokenFor(char32_t character) {
    if (character < 0x80) {
        switch (character) {
        case 0:   // would arrive as an empty token
        case Backspace: case Tab: case LineFeed: case CarriageReturn: case Escape:
            return {};
        default:
            return QByteArray(1, char(character));
        }
    }
    const QByteArray bytes = gbk::fromDisplay(QString::fromUcs4(&character, 1));
    if (bytes.size() == 2)
        return bytes;
    if (bytes.size() == 1 && static_cast<unsigned char>(bytes[0]) >= 0x80)
        return escaped(static_cast<unsigned char>(bytes[0]));
    return {};   // GBK cannot hold it (the helper made it "?")
}

bool Tmyedit::event(QEvent *event) {
    // Tab would move the focus before keyPressEvent sees it; here it is swallowed instead.
    if (event->type() == QEvent::KeyPress) {
        const int key = static_cast<QKeyEvent *>(event)->key();
        if (key == Qt::Key_Tab || key == Qt::Key_Backtab) {
            event->accept();
            return true;
        }
    }
    return QLineEdit::event(event);
}

void Tmyedit::keyPressEvent(QKeyEvent *event) {
    if (event->text().isEmpty() || leftToTheEdit(event)) {
        QLineEdit::keyPressEvent(event);
        return;
    }
    sendText(event->text());
    event->accept();
}

void Tmyedit::inputMethodEvent(QInputMethodEvent *event) {
    // Only committed characters are keystrokes; the edit's own text is never touched.
    sendText(event->commitString());
    event->accept();
}

QVariant Tmyedit::inputMethodQuery(Qt::InputMethodQuery query) const {
    if (query == Qt::ImEnabled)
        return true;   // a read-only edit would otherwise turn input methods away
    return QLineEdit::inputMethodQuery(query);
}

void Tmyedit::focusInEvent(QFocusEvent *event) {
    if (methods_ && !inputMethodName_.isEmpty()) {
        methodBeforeFocus_ = methods_->current();
        methods_->activate(inputMethodName_);
    }
    QLineEdit::focusInEvent(event);
}

void Tmyedit::focusOutEvent(QFocusEvent *event) {
    if (methods_ && !methodBeforeFocus_.isEmpty())
        methods_->activate(methodBeforeFocus_);
    methodBeforeFocus_.clear();
    QLineEdit::focusOutEvent(event);
}

void Tmyedit::inputLanguageChanged() {
    if (isLanguageLocked() && hasFocus() && methods_ && !inputMethodName_.isEmpty() &&
        methods_->current() != inputMethodName_)
        methods_->activate(inputMethodName_);
}

void Tmyedit::sendText(const QString &text) {
    for (const char32_t character : text.toUcs4()) {
        const QByteArray token = tokenFor(character);
        if (!token.isEmpty())
            sendToken(token);
    }
}

void Tmyedit::sendToken(const QByteArray &token) {
    // The record carries the token and its terminating zero byte, as the receiver expects.
    QByteArray data = token;
    data.append('\0');
    CopyDataEvent event(this, data, static_cast<int>(data.size()));
    QCoreApplication::sendEvent(target(), &event);
}

} // namespace tavrin
