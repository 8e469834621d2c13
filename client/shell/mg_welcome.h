#pragma once
// Twelcome, the splash: the program's picture for three seconds while the main window is built.
#include <QDialog>
#include <QElapsedTimer>
#include <QLabel>
#include <QTimer>

namespace tavrin {

class Twelcome : public QDialog {
    Q_OBJECT
public:
    explicit Twelcome(QWidget *parent = nullptr);

    static constexpr int kShowMilliseconds = 3000;

    QLabel *Image1;
    QTimer Timer1;

public slots:
    void Timer1Timer();
    void Image1Click();

protected:
    void showEvent(QShowEvent *event) override;
    bool eventFilter(QObject *watched, QEvent *event) override;

private:
    void FormCreate();
    bool expired_ = false;
};

} // namespace tavrin
