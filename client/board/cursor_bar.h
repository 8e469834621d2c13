#pragma once
// The cursor bar `curflash`: 16 x 3 pixels with a black bar 10 x 1 at its top-left corner.
#include <QWidget>

namespace tavrin {

class CursorBar : public QWidget {
    Q_OBJECT
public:
    explicit CursorBar(QWidget *parent = nullptr);

protected:
    void paintEvent(QPaintEvent *event) override;
};

} // namespace tavrin
