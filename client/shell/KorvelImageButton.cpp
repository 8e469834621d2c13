/*
 * Draws a push button and turns mouse input into OnClick. The event handlers only change state and
 * call update: pressed_, hovering_ and fontColor_ in the frame look, glyphState_ in the picture
 * look. paintEvent then rebuilds the whole widget from that state, from the face up to the
 * caption. Any mouse button gives the pressed look, but a click needs a left press and a left
 * release inside the widget.
 */
#include "KorvelImageButton.h"

#include "gbk.h"
#include "vcl_look.h"

#include <QKeyEvent>
#include <QMouseEvent>
#include <QPainter>

namespace tavrin {

TCustomKorvelImageButton::TCustomKorvelImageButton(QWidget *parent)
    : QWidget(parent),
      innerColor_(look::fromColorRef(15199213)),
      innerOutColor_(look::fromColorRef(9803929)),
      sInnerColor_(look::fromColorRef(14409955)),
      sInnerOutColor_(look::fromColorRef(11383476)),
      faceColor_(look::fromColorRef(13226453)),
      aroundColor_(look::clBlack),
      mouseOnColor_(look::clBlack),
      fontColor_(look::clBlack),
      transParentColor_(look::fromColorRef(16711935)) {
    // Drawn off screen and copied in one step, so a repaint on every state change never flickers.
    setAttribute(Qt::WA_OpaquePaintEvent);
    setFocusPolicy(Qt::NoFocus);
    setFont(look::windowFont(12));
}

void TCustomKorvelImageButton::setCaption(const QByteArray &caption) { setAndRepaint(caption_, caption); }

// state indexes glyphs_ unchecked and must be 0 (normal), 1 (mouse over) or 2 (pressed). The
// picture assigned last decides the size.
void TCustomKorvelImageButton::assignGlyph(int state, const QImage &glyph) {
    style_ = bGlyph;
    glyphState_ = 0;
    glyphs_[state] = glyph;
    resize(glyph.size());
    update();
}

void TCustomKorvelImageButton::paintEvent(QPaintEvent *) {
    QPainter painter(this);
    const int w = width(), h = height();
    painter.fillRect(0, 0, w, h, faceColor_);
    if (showAround_) {
        painter.setPen(aroundColor_);
        painter.setBrush(faceColor_);
        // The one-pixel pen draws on the far edge as well, hence the minus one: at width 100 the
        // outline covers columns 0 to 99.
        painter.drawRect(0, 0, w - 1, h - 1);
    }
    if (style_ == bFFStyle)
        paintFrames(painter);
    else
        paintGlyph(painter);
    if (showCaption_)
        paintCaption(painter);
}

void TCustomKorvelImageButton::paintFrames(QPainter &painter) const {
    const int w = width(), h = height();
    // Each frame: its rectangle in the light colour, then the bottom and right edges overdrawn
    // in the dark one. Pressed swaps them, which turns the raised look into a sunken one.
    const auto frame = [&](int inset, const QColor &light, const QColor &dark) {
        painter.setBrush(faceColor_);
        painter.setPen(pressed_ ? dark : light);
        // For an 80 by 30 button and inset 1 this is (1, 1, 77, 27), outlining columns 1 to 78 and
        // rows 1 to 28; right and bottom below are 78 and 28.
        painter.drawRect(inset, inset, w - 2 * inset - 1, h - 2 * inset - 1);
        painter.setPen(pressed_ ? light : dark);
        const int right = w - inset - 1, bottom = h - inset - 1;
        painter.drawLine(inset + 1, bottom, right - 1, bottom); // end point excluded
        painter.drawLine(right, bottom, right, inset + 1);
    };
    // The outer frame goes first, because its rectangle is filled with the face colour and would
    // wipe out the inner one.
    frame(1, innerColor_, innerOutColor_);
    frame(2, sInnerColor_, sInnerOutColor_);
}

void TCustomKorvelImageButton::paintGlyph(QPainter &painter) const {
    QImage picture = glyphs_[glyphState_];
    if (picture.isNull())
        return;
    // The border keeps its pixel on each side, so a 60 by 20 picture in a widget of that size is
    // scaled to 58 by 18.
    const QRect target = showAround_ ? QRect(1, 1, width() - 2, height() - 2) : rect();
    if (transParent_) {
        // The cast below needs 32-bit pixels. Writing to a scan line detaches the copy, so the
        // picture in glyphs_ keeps its key colour.
        picture = picture.convertToFormat(QImage::Format_ARGB32);
        // Alpha is forced to opaque on both sides, so only red, green and blue decide a match.
        // Matches get the face colour instead of becoming see-through.
        const QRgb key = transParentColor_.rgb() | 0xFF000000u, face = faceColor_.rgb();
        for (int y = 0; y < picture.height(); ++y) {
            auto *line = reinterpret_cast<QRgb *>(picture.scanLine(y));
            for (int x = 0; x < picture.width(); ++x)
                if ((line[x] | 0xFF000000u) == key)
                    line[x] = face;
        }
    }
    painter.drawImage(target, picture);
}

void TCustomKorvelImageButton::paintCaption(QPainter &painter) const {
    const QString text = gbk::toDisplay(caption_);
    const QFontMetrics metrics(font());
    const int tw = metrics.horizontalAdvance(text), th = metrics.height();
    // A 40-pixel caption on a 100-pixel button starts at x = 30, or 31 when pressed.
    int x = (width() - tw) / 2, y = (height() - th) / 2;
    if (pressed_) {
        ++x;
        ++y;
    }
    painter.setFont(font());
    painter.setPen(fontColor_);
    painter.setBrush(Qt::NoBrush);
    painter.drawText(QRect(x, y, tw, th), Qt::AlignLeft | Qt::AlignTop | Qt::TextDontClip, text);
}

void TCustomKorvelImageButton::press() {
    if (style_ == bFFStyle) {
        pressed_ = true;
        update();
    } else if (glyphState_ != 2) {
        glyphState_ = 2;
        update();
    }
}

void TCustomKorvelImageButton::mousePressEvent(QMouseEvent *event) {
    // Pressing another button before the release sets this to false and cancels the click.
    leftPressed_ = event->button() == Qt::LeftButton;
    press();
}

void TCustomKorvelImageButton::mouseReleaseEvent(QMouseEvent *event) {
    if (style_ == bFFStyle) {
        pressed_ = false;
        update();
    } else if (glyphState_ != 0) {
        // Back to the normal picture even if the mouse is still over the button; the mouse-over
        // one returns with the next enter event.
        glyphState_ = 0;
        update();
    }
    // Qt sends the release here even when the mouse was dragged outside, so the position has to be
    // checked.
    const bool click = leftPressed_ && event->button() == Qt::LeftButton && rect().contains(event->position().toPoint());
    leftPressed_ = false;
    // Emitted last, so a slot that opens a modal window finds the button already released.
    if (click)
        emit OnClick();
}

void TCustomKorvelImageButton::keyPressEvent(QKeyEvent *event) {
    // Space gives the pressed look only; no click follows it.
    if (event->key() == Qt::Key_Space && event->modifiers() == Qt::NoModifier)
        press();
}

void TCustomKorvelImageButton::enterEvent(QEnterEvent *) {
    if (style_ == bFFStyle) {
        // Without this test a repeated enter would save the hover colour as the normal one, and
        // leaveEvent could not restore it.
        if (!hovering_) {
            savedFontColor_ = fontColor_;
            fontColor_ = mouseOnColor_;
            hovering_ = true;
            update();
        }
    } else if (glyphState_ != 1) {
        glyphState_ = 1;
        update();
    }
}

void TCustomKorvelImageButton::leaveEvent(QEvent *) {
    if (style_ == bFFStyle) {
        if (hovering_) {
            fontColor_ = savedFontColor_;
            hovering_ = false;
            update();
        }
    } else if (glyphState_ != 0) {
        glyphState_ = 0;
        update();
    }
}

} // namespace tavrin
