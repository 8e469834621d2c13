/*
 * Supplies the fonts, colours and placement of the client's windows and paints their edges with
 * single-pixel lines.
 */
#include "vcl_look.h"

#include <QGuiApplication>
#include <QPainter>
#include <QScreen>
#include <QWidget>

namespace tavrin::look {

// Red is in the low byte: 0x00F0CAA6 gives 166, 202, 240, the same colour as clSkyBlue.
QColor fromColorRef(quint32 bgr) { return QColor(bgr & 0xFF, (bgr >> 8) & 0xFF, (bgr >> 16) & 0xFF); }

QFont windowFont(int pixelHeight, bool bold) {
    QFont font;
    font.setFamilies({"Noto Sans CJK SC", "WenQuanYi Zen Hei", "DejaVu Sans"});
    font.setPixelSize(pixelHeight);
    font.setBold(bold);
    return font;
}

void centreOnDesktop(QWidget &window) {
    if (const QScreen *screen = QGuiApplication::primaryScreen())
        window.move(screen->availableGeometry().center() - window.rect().center());
}

void drawBevel(QPainter &painter, const QRect &rect, Bevel bevel) {
    const QColor light = bevel == Bevel::Raised ? clBtnHighlight : clBtnShadow;
    const QColor dark = bevel == Bevel::Raised ? clBtnShadow : clBtnHighlight;
    const int l = rect.left(), t = rect.top(), r = rect.right(), b = rect.bottom();
    // These two lines stop one pixel short, leaving the top-right and bottom-left corners to the
    // second colour.
    painter.setPen(light);
    painter.drawLine(l, t, r - 1, t);
    painter.drawLine(l, t, l, b - 1);
    painter.setPen(dark);
    painter.drawLine(l, b, r, b);
    painter.drawLine(r, t, r, b);
}

QRect drawPanelEdge(QPainter &painter, const QRect &rect) {
    drawBevel(painter, rect, Bevel::Lowered);
    const QRect inner = rect.adjusted(1, 1, -1, -1);
    drawBevel(painter, inner, Bevel::Raised);
    // Each bevel takes one pixel from every side, so a rect of 100 by 50 returns 96 by 46.
    return inner.adjusted(1, 1, -1, -1);
}

} // namespace tavrin::look
