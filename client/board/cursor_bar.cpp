#include "cursor_bar.h"

#include "board_constants.h"

#include <QPainter>

namespace tavrin {

CursorBar::CursorBar(QWidget *parent) : QWidget(parent) {
    resize(CursorBarWidth, CursorBarHeight);
    setAttribute(Qt::WA_TransparentForMouseEvents);   // clicks reach the cell above it
}

void CursorBar::paintEvent(QPaintEvent *) {
    QPainter(this).fillRect(0, 0, CellWidth, 1, Qt::black);
}

} // namespace tavrin
