/*
 * Checks how the board's cells are laid out, coloured and repainted, together with the status
 * field and the copy-data event. Colour tests type through a BoardRig, grab its panel into an
 * image and look for pixels, so they cover the path from keystroke to judgement to drawing. The
 * repaint test hands the rig a panel that records its paint areas. The remaining tests cover byte
 * handling: what a field keeps, what parses as a number, where a token ends and whose events
 * count.
 */
#include "board_rig.h"
#include "gbk.h"

#include <QFontInfo>
#include <QImage>
#include <QPaintEvent>
#include <gtest/gtest.h>

namespace tavrin {
namespace {

// Records the area of every paint the board asks for.
class RecordingPanel : public BoardPanel {
public:
    QList<QRect> painted;

protected:
    void paintEvent(QPaintEvent *event) override {
        // The base class still paints afterwards, so the recording panel behaves like the real
        // one.
        painted.append(event->rect());
        BoardPanel::paintEvent(event);
    }
};

// QRect's bottom and right are the last pixels inside the rectangle, hence <= in both loops. An
// empty area gives false.
bool anyPixel(const QImage &image, const QRect &area, const std::function<bool(QColor)> &test) {
    for (int y = area.top(); y <= area.bottom(); ++y)
        for (int x = area.left(); x <= area.right(); ++x)
            if (test(image.pixelColor(x, y)))
                return true;
    return false;
}

TEST(Panel, CellGeometry) {
    BoardPanel panel;
    for (int row = 0; row < PageRows; ++row) {
        for (int column = 0; column < CellsPerRow; ++column) {
            const int i = row * CellsPerRow + column;
            // Cells are numbered row by row. Row 1, column 2 has its source cell at (60, 94) and
            // its typed cell at (60, 112), 18 lower; with a height of 16 that leaves a gap of 2
            // between the pair.
            ASSERT_EQ(panel.SourceCells()[i].rect, QRect(40 + 10 * column, 24 + 70 * row, 10, 16));
            ASSERT_EQ(panel.TypedCells()[i].rect, QRect(40 + 10 * column, 42 + 70 * row, 10, 16));
            ASSERT_EQ(panel.SourceCells()[i].fontColour, QColor(0, 0, 0));
        }
    }
}

TEST(Panel, OneCjkFontAtTheCellHeight) {
    // QFontInfo describes the font really in use, not the one asked for, so a missing family shows
    // up here.
    const QFontInfo info(BoardPanel::cellFont());
    EXPECT_TRUE(info.family() == "WenQuanYi Zen Hei" || info.family() == "Noto Sans CJK SC") << info.family().toStdString();
    EXPECT_EQ(info.pixelSize(), 16);
}

TEST(Panel, PaintsBackgroundsAndJudgementColours) {
    BoardRig rig;
    rig.start("aaa" + QByteArray(900, 'a'));
    rig.typeEach("ax");   // cell 0 right, cell 1 wrong, cell 2 not judged
    const QImage image = rig.clientpan->grab().toImage();

    const QRect source0 = rig.source(0).rect;
    // A corner pixel is sampled because the letter does not reach it, which leaves the plain
    // background.
    EXPECT_EQ(image.pixelColor(source0.topLeft()), QColor(166, 202, 240));
    EXPECT_EQ(image.pixelColor(rig.typed(0).rect.topLeft()), QColor(255, 255, 255));
    EXPECT_EQ(image.pixelColor(rig.source(300).rect.topLeft()), QColor(166, 202, 240));
    EXPECT_EQ(image.pixelColor(rig.typed(300).rect.topLeft()), QColor(255, 255, 255));
    // Between the lines the panel's own face shows.
    EXPECT_NE(image.pixelColor(45, 41), QColor(255, 255, 255));

    // The limits are loose because smoothed glyph edges blend with the background. The source
    // background (166, 202, 240) has enough blue to pass but too much red, so it is not mistaken
    // for blue ink.
    auto blue = [](QColor c) { return c.red() < 80 && c.green() < 80 && c.blue() > 200; };
    auto red = [](QColor c) { return c.red() > 200 && c.green() < 80 && c.blue() < 80; };
    auto dark = [](QColor c) { return c.red() < 80 && c.green() < 80 && c.blue() < 80; };
    EXPECT_TRUE(anyPixel(image, source0, blue));
    EXPECT_FALSE(anyPixel(image, source0, red));
    EXPECT_TRUE(anyPixel(image, rig.source(1).rect, red));
    EXPECT_TRUE(anyPixel(image, rig.source(2).rect, dark));
    EXPECT_FALSE(anyPixel(image, rig.source(2).rect, blue));
    EXPECT_TRUE(anyPixel(image, rig.typed(1).rect, dark));    // the typed "x"
    EXPECT_FALSE(anyPixel(image, rig.typed(2).rect, dark));   // nothing typed yet
}

// The ink of a character: the smallest rectangle holding its dark pixels.
QRect inkOf(const QImage &image, const QRect &area) {
    // Starts as a null rectangle; uniting it with the first dark pixel gives just that pixel. The
    // cell backgrounds have a lightness of 203 and 255, far above the limit of 100.
    QRect ink;
    for (int y = area.top(); y <= area.bottom(); ++y)
        for (int x = area.left(); x <= area.right(); ++x)
            if (image.pixelColor(x, y).lightness() < 100)
                ink |= QRect(x, y, 1, 1);
    return ink;
}

TEST(Panel, AChineseCharacterIsDrawnWholeInsideItsCell) {
    BoardRig rig;
    rig.start(" " + gbk::fromUtf8("国") + " " + QByteArray(900, 'a'));
    const QImage image = rig.clientpan->grab().toImage();
    const QRect cell = rig.source(1).rect;
    // Around the cell, between two empty neighbours: all of its ink lies inside it, and the
    // character keeps its proportions (a clipped one would fill the cell's whole height).
    const QRect ink = inkOf(image, cell.adjusted(-4, -2, 4, 2));
    ASSERT_FALSE(ink.isEmpty());
    EXPECT_TRUE(cell.contains(ink)) << ink.x() << "," << ink.y() << " " << ink.width() << "x" << ink.height();
    // The cell is 10 wide and 16 high, so a roughly square character shrunk to that width stays
    // clearly lower than the cell.
    EXPECT_GE(ink.width(), 7);
    EXPECT_LE(ink.height(), 12);
}

TEST(Panel, KeystrokeRepaintsOnlyItsTwoCellsAtOnce) {
    auto *panel = new RecordingPanel;
    BoardRig rig(panel);
    rig.start(QByteArray(900, 'a'));
    // Fills cells 0 to 3, so the next keystroke lands in cell 4.
    rig.typeEach("aaaa");
    QCoreApplication::processEvents();   // the cursor moves' own updates
    panel->painted.clear();
    rig.type("x");   // synchronous: no event loop runs between the keystroke and the check
    // The x is wrong against a, so the source cell changes colour as well. The order matters to
    // this comparison: typed cell first, then source cell, as two separate paints.
    EXPECT_EQ(panel->painted, (QList<QRect>{rig.typed(4).rect, rig.source(4).rect}));
    QCoreApplication::processEvents();
    panel->painted.clear();
    rig.type(" ");   // neutral: only the typed cell changes
    EXPECT_EQ(panel->painted, QList<QRect>{rig.typed(5).rect});
}

TEST(Panel, LineBreaksShowNothing) {
    BoardRig rig;
    rig.start("a\r\nb");
    // The cell keeps the byte of the line break; only the text to be drawn is empty.
    EXPECT_EQ(rig.source(1).bytes, "\r");
    EXPECT_TRUE(rig.source(1).shown.isEmpty());
    EXPECT_TRUE(rig.source(2).shown.isEmpty());
    EXPECT_EQ(rig.source(3).shown, "b");
}

TEST(StatusTextField, KeepsTheBytesWritten) {
    StatusText field;
    // 20 cannot follow the lead byte B3, so this is not valid GBK and a round trip through QString
    // would alter it. The length is given so that exactly these three bytes are taken.
    const QByteArray invalid("\xB3\x20\xFF", 3);
    field.setBytes(invalid);
    EXPECT_EQ(field.bytes(), invalid);
    EXPECT_FALSE(field.number().has_value());
    field.setBytes("\xD5\xFD\xC8\xB7\xD7\xD6");   // a design caption
    EXPECT_EQ(field.text(), QString::fromUtf8("正确字"));
    EXPECT_FALSE(field.number().has_value());
    field.setNumber(421);
    EXPECT_EQ(field.bytes(), "421");
    EXPECT_EQ(field.number(), 421);
    // Blanks, a hex prefix and a value too large for 32 bits are refused as a whole, with no
    // partial number returned.
    for (const QByteArray bad : {"", " 1", "1 ", "0x1", "99999999999"})
        EXPECT_FALSE(parseDecimal(bad).has_value()) << bad.constData();
}

TEST(CopyData, TokenEndsAtZeroAndByteCount) {
    QObject sender;
    // The token ends at whichever comes first: a zero byte, the byte count or the end of the data.
    // Lengths are passed explicitly because the literals contain zeros.
    auto token = [&](const QByteArray &data, int count) { return CopyDataEvent(&sender, data, count).token(); };
    EXPECT_EQ(token(QByteArray("ab\0", 3), 3), "ab");
    EXPECT_EQ(token(QByteArray("ab\0", 3), 2), "ab");
    EXPECT_EQ(token(QByteArray("ab\0", 3), 1), "a");
    EXPECT_EQ(token(QByteArray("ab", 2), 10), "ab");   // never past the data held
    EXPECT_EQ(token(QByteArray("ab\0", 3), -4), "");
    EXPECT_EQ(token(QByteArray("\0ab", 3), 3), "");
}

TEST(CopyData, OnlyTheCaptureControlIsHeard) {
    BoardRig rig;
    rig.start(QByteArray(900, 'a'));
    QObject stranger;
    // The second argument replaces the sender. The right letter from another object, even from the
    // panel itself, must leave cursor, cell and counter untouched.
    rig.type("a", &stranger);
    rig.type("a", rig.clientpan);
    EXPECT_EQ(rig.board->CursorIndex(), 0);
    EXPECT_EQ(rig.typed(0).bytes, "");
    EXPECT_EQ(rig.right(), "0");
    rig.type("a");
    EXPECT_EQ(rig.board->CursorIndex(), 1);
    EXPECT_EQ(rig.right(), "1");
}

} // namespace
} // namespace tavrin
