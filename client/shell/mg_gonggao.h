#pragma once
// Tchengji, the score notice: says how the result was submitted, counts down from 10 before it
// may be closed, and shows the server's confirmation when it arrives.
#include <QDialog>
#include <QPointer>
#include <QTimer>

class QPushButton;

namespace tavrin {

class StatusText;

class Tchengji : public QDialog {
    Q_OBJECT
public:
    // captureControl is hidden by the close button, so no keystroke reaches the board afterwards.
    explicit Tchengji(QWidget *captureControl, QWidget *parent = nullptr);

    // The server confirmed the result: show its text, end the countdown, allow closing.
    void confirm(const QByteArray &serverText);
    void setSubmissionKind(const QByteArray &label4);

    StatusText *Label1;
    StatusText *Label4;
    StatusText *resu;
    StatusText *Label3;
    QPushButton *Button1;
    QTimer Timer1;

public slots:
    void Timer1Timer();
    void Button1Click();

protected:
    void reject() override {} // no close box, and Escape must not cut the countdown short
    void closeEvent(QCloseEvent *event) override;

private:
    void FormCreate();
    QPointer<QWidget> captureControl_;
    bool closable_ = false;
};

} // namespace tavrin
