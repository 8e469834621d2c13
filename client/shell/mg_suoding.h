#pragma once
// Tsuoding, the lock window: while the server holds the client locked it covers the whole
// screen, stays above the client's other windows except those the contestant must answer, and
// closes only after an unlock.
#include <QDialog>

namespace tavrin {

class StatusText;

class Tsuoding : public QDialog {
    Q_OBJECT
public:
    explicit Tsuoding(QWidget *parent = nullptr);
    ~Tsuoding() override;

    // The lock state: "加锁" while locked, "解锁" from the unlock until closed, empty otherwise.
    QByteArray lockState() const;
    void setLockState(const QByteArray &state);

    // Shows the window modally over the whole screen; returns once it has closed. Called while
    // the window of an earlier lock is closed but its modal loop is still on the stack (a window
    // opened inside that loop is still open), the window opens again once that loop has ended.
    void showModalLocked();

    StatusText *Label1;
    StatusText *Label2;
    StatusText *suodingla;

protected:
    bool FormCloseQuery();
    void closeEvent(QCloseEvent *event) override;
    void reject() override {} // Escape and the like never unlock
    void paintEvent(QPaintEvent *event) override;
    bool eventFilter(QObject *watched, QEvent *event) override;

private:
    QRect cardRect() const;
    void coverScreen();

    bool inModalLoop_ = false;
    bool lockedAgain_ = false;
};

} // namespace tavrin
