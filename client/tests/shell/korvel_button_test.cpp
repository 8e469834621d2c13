/*
 * Checks the button's look and behaviour by drawing it into an image and reading single pixels,
 * and by sending it mouse and key events directly. look() takes the picture and inkBox() finds the
 * caption in it. The fixed 100 x 41 size lets the tests name exact pixels for outline, frames and
 * face.
 */
#include "KorvelImageButton.h"
#include "gbk.h"

#include <QSignalSpy>
#include <QTest>
#include <gtest/gtest.h>

namespace tavrin {
namespace {

const QColor kFace(213, 209, 201);

// grab() draws the widget without a visible window, so each call shows the button's state at that
// moment.
QImage look(TKorvelButton &button) { return button.grab().toImage(); }

TEST(KorvelButton, DefaultsAsDeclared) {
    TKorvelButton button;
    EXPECT_EQ(button.Caption(), QByteArray("KorvelButton"));
    EXPECT_EQ(button.FaceColor(), kFace);
    EXPECT_EQ(button.InnerColor(), QColor(237, 235, 231));
    EXPECT_EQ(button.InnerOutColor(), QColor(153, 152, 149));
    EXPECT_EQ(button.SInnerColor(), QColor(227, 224, 219));
    EXPECT_EQ(button.SInnerOutColor(), QColor(180, 178, 173));
    EXPECT_EQ(button.ARoundColor(), QColor(0, 0, 0));
    EXPECT_EQ(button.TransparentColor(), QColor(255, 0, 255));
    EXPECT_EQ(button.Style(), bFFStyle);
    EXPECT_TRUE(button.ShowAround() && button.ShowCaption() && !button.Transparent());
}

// Frame look pixel by pixel: outline, both frames, and the swap while pressed.
TEST(KorvelButton, FramesAndOutlineAndPressedSwap) {
    TKorvelButton button;
    // An empty caption keeps letters off the face pixel probed in the middle.
    button.setCaption("");
    button.resize(100, 41);
    struct Probe {
        QPoint at;
        QColor normal;
        QColor pressed;
    };
    const QColor inner(237, 235, 231), innerOut(153, 152, 149), sInner(227, 224, 219), sInnerOut(180, 178, 173);
    // The rows go inwards: the outline on the edge, the outer frame one pixel in, the inner frame
    // two pixels in, then the face. At 100 x 41 the right edge is column 99, so the frames are at
    // 98 and 97. Pressing swaps light and dark in both frames and leaves outline and face alone.
    const Probe probes[] = {
        {{0, 0}, Qt::black, Qt::black},      {{99, 40}, Qt::black, Qt::black},
        {{1, 1}, inner, innerOut},           {{50, 1}, inner, innerOut},
        {{98, 20}, innerOut, inner},         {{50, 39}, innerOut, inner},
        {{2, 2}, sInner, sInnerOut},         {{97, 20}, sInnerOut, sInner},
        {{50, 38}, sInnerOut, sInner},       {{50, 20}, kFace, kFace},
    };
    const QImage normal = look(button);
    // Press and release are sent apart so that the picture can be taken while the button is down.
    QTest::mousePress(&button, Qt::LeftButton, {}, {50, 20});
    ASSERT_TRUE(button.Pressed());
    const QImage pressed = look(button);
    for (const Probe &p : probes) {
        EXPECT_EQ(normal.pixelColor(p.at), p.normal) << p.at.x() << "," << p.at.y();
        EXPECT_EQ(pressed.pixelColor(p.at), p.pressed) << p.at.x() << "," << p.at.y();
    }
    QTest::mouseRelease(&button, Qt::LeftButton, {}, {50, 20});
    EXPECT_FALSE(button.Pressed());
}

// Returns the smallest rectangle around the pixels that differ from the background, or an empty
// one if none do. The 4 pixels left out on each side keep outline and frames from counting as ink.
QRect inkBox(const QImage &image, const QColor &background) {
    QRect box;
    for (int y = 4; y < image.height() - 4; ++y)
        for (int x = 4; x < image.width() - 4; ++x)
            if (image.pixelColor(x, y) != background)
                box |= QRect(x, y, 1, 1);
    return box;
}

// The position is checked with a few pixels of tolerance, because the ink depends on the font's
// shapes. The shift is exact: the same ink, one pixel right and one down.
TEST(KorvelButton, CaptionCentredAndMovesOnePixelWhenPressed) {
    TKorvelButton button;
    button.setCaption(gbk::fromUtf8("开始测试"));
    button.resize(100, 41);
    const QRect normal = inkBox(look(button), kFace);
    ASSERT_FALSE(normal.isEmpty());
    EXPECT_NEAR(normal.center().x(), 50, 3);
    EXPECT_NEAR(normal.center().y(), 20, 4);
    QTest::mousePress(&button, Qt::LeftButton, {}, {50, 20});
    EXPECT_EQ(inkBox(look(button), kFace), normal.translated(1, 1));
}

TEST(KorvelButton, ColourSettersTakeEffect) {
    TKorvelButton button;
    button.resize(100, 41);
    button.setFaceColor(QColor(166, 202, 240));
    button.setARoundColor(QColor(255, 255, 0));
    const QImage image = look(button);
    // Column 5 lies inside the outline and both frames, which take up columns 0 to 2.
    EXPECT_EQ(image.pixelColor(5, 20), QColor(166, 202, 240));
    EXPECT_EQ(image.pixelColor(0, 0), QColor(255, 255, 0));
}

TEST(KorvelButton, GlyphSwitchesToPictureLookAndSizesToIt) {
    TKorvelButton button;
    button.resize(100, 41);
    QImage glyph(30, 20, QImage::Format_RGB32);
    // The glyph is filled with magenta, the default transparent colour, so turning transparency on
    // replaces it with the face colour. The outline is still drawn over the edge, hence black at
    // the corner.
    glyph.fill(QColor(255, 0, 255));
    glyph.setPixelColor(15, 10, Qt::green);
    button.setShowCaption(false);
    button.setNormalGlyph(glyph);
    EXPECT_EQ(button.Style(), bGlyph);
    // Setting the glyph replaced the earlier 100 x 41 size with the picture's own.
    EXPECT_EQ(button.size(), QSize(30, 20));
    // Squeezed inside the outline; magenta stays until TransParent asks for the face colour.
    EXPECT_EQ(look(button).pixelColor(1, 1), QColor(255, 0, 255));
    button.setTransparent(true);
    EXPECT_EQ(look(button).pixelColor(1, 1), kFace);
    EXPECT_EQ(look(button).pixelColor(0, 0), Qt::black);
}

TEST(KorvelButton, GlyphStatesFollowTheMouse) {
    TKorvelButton button;
    QImage glyph(20, 20, QImage::Format_RGB32);
    glyph.fill(Qt::red);
    button.setNormalGlyph(glyph);
    button.setMouseOnGlyph(glyph);
    button.setMouseDownGlyph(glyph);
    // The enter event is built by hand, so the test does not depend on where the real pointer is.
    // sendEvent() delivers it before it returns.
    QEnterEvent enter({5, 5}, {5, 5}, {5, 5});
    QApplication::sendEvent(&button, &enter);
    EXPECT_EQ(button.GlyphState(), 1);
    QTest::mousePress(&button, Qt::LeftButton, {}, {5, 5});
    EXPECT_EQ(button.GlyphState(), 2);
    QTest::mouseRelease(&button, Qt::LeftButton, {}, {5, 5});
    EXPECT_EQ(button.GlyphState(), 0); // the normal picture until the mouse leaves and enters again
}

TEST(KorvelButton, HoverColourSavedAndRestored) {
    TKorvelButton button;
    button.setMouseOnColor(Qt::red);
    // Disabled before the mouse enters, so both the change to red and the return to black are
    // checked in that state.
    button.setEnabled(false); // a disabled button still changes colour under the mouse
    QEnterEvent enter({5, 5}, {5, 5}, {5, 5});
    QApplication::sendEvent(&button, &enter);
    EXPECT_TRUE(button.Hovering());
    EXPECT_EQ(button.FontColor(), QColor(Qt::red));
    QEvent leave(QEvent::Leave);
    QApplication::sendEvent(&button, &leave);
    EXPECT_EQ(button.FontColor(), QColor(Qt::black));
}

// One counter runs through the whole test. Only the first click may raise it; the later checks for
// 1 prove that nothing else did.
TEST(KorvelButton, ClickOnlyForLeftPressAndReleaseInside) {
    TKorvelButton button;
    button.resize(100, 41);
    QSignalSpy clicks(&button, &TKorvelButton::OnClick);
    QTest::mouseClick(&button, Qt::LeftButton, {}, {10, 10});
    EXPECT_EQ(clicks.count(), 1);
    QTest::mouseClick(&button, Qt::RightButton, {}, {10, 10});
    QTest::mousePress(&button, Qt::LeftButton, {}, {10, 10});
    // The release at x = 150 is outside the 100 pixel wide button, so the press before it must not
    // become a click.
    QTest::mouseRelease(&button, Qt::LeftButton, {}, {150, 10});
    EXPECT_EQ(clicks.count(), 1);
    // keyClick() sends press and release, and the pressed look is expected to remain after both.
    QTest::keyClick(&button, Qt::Key_Space); // pressed look, no click
    EXPECT_TRUE(button.Pressed());
    EXPECT_EQ(clicks.count(), 1);
    button.setEnabled(false);
    QTest::mouseClick(&button, Qt::LeftButton, {}, {10, 10});
    EXPECT_EQ(clicks.count(), 1);
}

} // namespace
} // namespace tavrin
