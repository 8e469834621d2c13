#pragma once
// The owner-drawn push button of the main window: a flat face with two bevelled inner frames
// and a centred caption (bFFStyle), or three pictures for normal, mouse-over and pressed
// (bGlyph). It paints every pixel itself so the look is the same on every platform.
#include <QByteArray>
#include <QColor>
#include <QImage>
#include <QWidget>

namespace tavrin {

enum bStyle : quint8 { bFFStyle = 0, bGlyph = 1 };

class TCustomKorvelImageButton : public QWidget {
    Q_OBJECT
public:
    explicit TCustomKorvelImageButton(QWidget *parent = nullptr);

    // Caption bytes (GBK), drawn in the middle.
    QByteArray Caption() const { return caption_; }
    void setCaption(const QByteArray &caption);

    QColor InnerColor() const { return innerColor_; }
    void setInnerColor(const QColor &c) { setAndRepaint(innerColor_, c); }
    QColor InnerOutColor() const { return innerOutColor_; }
    void setInnerOutColor(const QColor &c) { setAndRepaint(innerOutColor_, c); }
    QColor SInnerColor() const { return sInnerColor_; }
    void setSInnerColor(const QColor &c) { setAndRepaint(sInnerColor_, c); }
    QColor SInnerOutColor() const { return sInnerOutColor_; }
    void setSInnerOutColor(const QColor &c) { setAndRepaint(sInnerOutColor_, c); }
    QColor FaceColor() const { return faceColor_; }
    void setFaceColor(const QColor &c) { setAndRepaint(faceColor_, c); }
    QColor ARoundColor() const { return aroundColor_; }
    void setARoundColor(const QColor &c) { setAndRepaint(aroundColor_, c); }
    QColor MouseOnColor() const { return mouseOnColor_; }
    void setMouseOnColor(const QColor &c) { setAndRepaint(mouseOnColor_, c); }
    // The colour of Font; the caption is drawn in it.
    QColor FontColor() const { return fontColor_; }
    void setFontColor(const QColor &c) { setAndRepaint(fontColor_, c); }

    bool ShowAround() const { return showAround_; }
    void setShowAround(bool on) { setAndRepaint(showAround_, on); }
    bool ShowCaption() const { return showCaption_; }
    void setShowCaption(bool on) { setAndRepaint(showCaption_, on); }
    bStyle Style() const { return style_; }
    void setStyle(bStyle style) { setAndRepaint(style_, style); }

    // Pictures take effect at the next repaint, as their settings do not repaint by themselves.
    bool TransParent() const { return transParent_; }
    void setTransParent(bool on) { transParent_ = on; }
    QColor TransParentColor() const { return transParentColor_; }
    void setTransParentColor(const QColor &c) { transParentColor_ = c; }

    // Assigning a picture switches to the picture look and sizes the control to the picture.
    const QImage &NormalGlyph() const { return glyphs_[0]; }
    void setNormalGlyph(const QImage &glyph) { assignGlyph(0, glyph); }
    const QImage &MouseOnGlyph() const { return glyphs_[1]; }
    void setMouseOnGlyph(const QImage &glyph) { assignGlyph(1, glyph); }
    const QImage &MouseDownGlyph() const { return glyphs_[2]; }
    void setMouseDownGlyph(const QImage &glyph) { assignGlyph(2, glyph); }

    int GlyphState() const { return glyphState_; }
    bool Pressed() const { return pressed_; }
    bool Hovering() const { return hovering_; }

signals:
    void OnClick();

protected:
    void paintEvent(QPaintEvent *event) override;
    void mousePressEvent(QMouseEvent *event) override;
    void mouseReleaseEvent(QMouseEvent *event) override;
    void keyPressEvent(QKeyEvent *event) override;
    void enterEvent(QEnterEvent *event) override;
    void leaveEvent(QEvent *event) override;

private:
    template <typename T> void setAndRepaint(T &field, const T &value) {
        field = value;
        update();
    }
    void assignGlyph(int state, const QImage &glyph);
    void press();
    void paintFrames(QPainter &painter) const;
    void paintGlyph(QPainter &painter) const;
    void paintCaption(QPainter &painter) const;

    QByteArray caption_ = "KorvelButton";
    QColor innerColor_;
    QColor innerOutColor_;
    QColor sInnerColor_;
    QColor sInnerOutColor_;
    QColor faceColor_;
    QColor aroundColor_;
    QColor mouseOnColor_;
    QColor fontColor_;
    QColor savedFontColor_;
    QColor transParentColor_;
    bool showAround_ = true;
    bool showCaption_ = true;
    bool transParent_ = false;
    bStyle style_ = bFFStyle;
    QImage glyphs_[3];
    int glyphState_ = 0;
    bool pressed_ = false;
    bool hovering_ = false;
    bool leftPressed_ = false;
};

// The class placed on forms; it publishes the base's properties and adds nothing.
class TKorvelButton : public TCustomKorvelImageButton {
    Q_OBJECT
public:
    using TCustomKorvelImageButton::TCustomKorvelImageButton;
    bool Transparent() const { return TransParent(); }
    void setTransparent(bool on) { setTransParent(on); }
    QColor TransparentColor() const { return TransParentColor(); }
    void setTransparentColor(const QColor &c) { setTransParentColor(c); }
};

} // namespace tavrin
