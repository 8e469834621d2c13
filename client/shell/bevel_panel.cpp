/*
 * Fills the whole widget with the stored colour and draws the bevel over it; setColor() stores and
 * calls update(), so painting follows later.
 */
#include "bevel_panel.h"

#include "vcl_look.h"

#include <QPainter>

namespace tavrin {

BevelPanel::BevelPanel(QWidget *parent, const QColor &color) : QWidget(parent), color_(color) {}

void BevelPanel::setColor(const QColor &color) {
    color_ = color;
    update();
}

void BevelPanel::paintEvent(QPaintEvent *) {
    QPainter painter(this);
    painter.fillRect(rect(), color_);
    look::drawPanelEdge(painter, rect());
}

} // namespace tavrin
