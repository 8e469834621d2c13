#pragma once
// Tlogin: server address, name, number and class; the login button hands them to the main
// window, which opens the connections. The control channel closes this window on success.
#include <QByteArray>
#include <QDialog>
#include <QString>

class QLineEdit;
class QPushButton;
class QKeyEvent;

namespace tavrin {

class StatusText;

class Tlogin : public QDialog {
    Q_OBJECT
public:
    // iniPath: client.ini beside the program, read for the last server address.
    explicit Tlogin(const QString &iniPath, QWidget *parent = nullptr);

    static const char *const kDefaultServerAddress;

    QByteArray name() const;         // Edit2
    QByteArray number() const;       // Edit3
    QByteArray className() const;    // Edit4
    QByteArray serverAddress() const; // Edit1

    // After a failed attempt: the button usable again with the caption the failure gives.
    void enableLoginButton(const QByteArray &caption);
    QByteArray Button1Caption() const;

    QLineEdit *Edit1;
    QLineEdit *Edit2;
    QLineEdit *Edit3;
    QLineEdit *Edit4;
    QPushButton *Button1;
    QPushButton *Button2;
    QWidget *Image1;
    QWidget *Image2;

signals:
    // The fields passed their checks: copy name and number, open the connections to host.
    void loginRequested(const QByteArray &name, const QByteArray &number, const QString &host);
    // The window is closing (close box, exit button, or closed after a passed text check).
    void closing();
    void exitRequested();

public slots:
    void Button1Click();
    void Button2Click();

protected:
    void closeEvent(QCloseEvent *event) override;
    void reject() override {} // Escape does nothing here; the close box and the exit button end the program
    bool eventFilter(QObject *watched, QEvent *event) override;

private:
    void FormCreate(const QString &iniPath);
    bool EditKeyPress(QLineEdit *edit, QKeyEvent *event);
    QLineEdit *addField(const char *label, int top, int maxBytes, bool digitsOnly);
    QLineEdit *firstFieldWithFrameBytes() const;
};

} // namespace tavrin
