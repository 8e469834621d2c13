#pragma once
// The capture control `temp`: an invisible single-line edit that holds the keyboard focus during a
// contest and turns every typed character into a key token for the main window.
//
// Key tokens (the bytes before the terminating zero of a copy-data event):
//   single byte         one byte 0x01..0x7F except 8, 9, 10, 13 and 27
//   escaped high byte   "&" and two upper-case hex digits, for a lone byte 0x80..0xFF
//   double-byte         the two bytes of a GBK character
// Backspace, carriage return and escape are left to the edit (which never changes its text from
// the keyboard: the text is the input-method lock); tab and line feed are swallowed.
#include <QByteArray>
#include <QLineEdit>
#include <QPointer>

namespace tavrin {

class InputMethods;

class Tmyedit : public QLineEdit {
    Q_OBJECT
public:
    explicit Tmyedit(QWidget *parent = nullptr);

    // Receiver of the copy-data events: the application's main window. Defaults to window().
    void setTarget(QObject *target) { target_ = target; }
    QObject *target() const;

    // The input method the contest requires (an exact entry of InputMethods::installed()).
    QByteArray inputMethodName() const { return inputMethodName_; }
    void setInputMethodName(const QByteArray &name) { inputMethodName_ = name; }
    // The lock: the text is exactly "1". requireInputMethod sets the name and the lock together.
    bool isLanguageLocked() const { return text() == QLatin1String("1"); }
    void requireInputMethod(const QByteArray &name);

    // Where the input method is switched; without one, no switching happens.
    void setInputMethods(InputMethods *methods) { methods_ = methods; }

    // The tokens one character of typed or committed text produces (none for a character GBK
    // cannot hold, nor for the characters left to the edit or swallowed).
    static QByteArray tokenFor(char32_t character);

    QVariant inputMethodQuery(Qt::InputMethodQuery query) const override;

public slots:
    // The active input language changed while the control had the focus: while locked, switch
    // back to the required input method (the request cannot be refused beforehand on this desktop).
    void inputLanguageChanged();

protected:
    bool event(QEvent *event) override;
    void keyPressEvent(QKeyEvent *event) override;
    void inputMethodEvent(QInputMethodEvent *event) override;
    void focusInEvent(QFocusEvent *event) override;
    void focusOutEvent(QFocusEvent *event) override;

private:
    void sendText(const QString &text);
    void sendToken(const QByteArray &token);

    QPointer<QObject> target_;
    QByteArray inputMethodName_;
    InputMethods *methods_ = nullptr;
    QByteArray methodBeforeFocus_;
};

} // namespace tavrin
