#pragma once
// The board panel `clientpan`: the page grid of source cells over typed cells.
//
// The 840 cells are light records painted by the panel itself rather than widgets: they are
// non-windowed, so windowed children of the panel (the idle cover `imagepan`, the hint label)
// are always drawn above them, and changing one cell repaints only its own rectangle.
#include "board_constants.h"

#include <QByteArray>
#include <QColor>
#include <QFrame>
#include <QHash>
#include <QRect>
#include <QStaticText>
#include <QString>
#include <array>

namespace tavrin {

struct BoardCell {
    QByteArray bytes;    // the cell's text, GBK
    QString shown;       // its display form, decoded once when the text changes
    QColor fontColour;
    QRect rect;          // in panel coordinates; empty for the unused slots 420..465
};

using CellArray = std::array<BoardCell, CellSlots>;

class BoardPanel : public QFrame {
    Q_OBJECT
public:
    explicit BoardPanel(QWidget *parent = nullptr);

    const CellArray &SourceCells() const { return source_; }
    const CellArray &TypedCells() const { return typed_; }

    // Change one cell's text or font colour; the cell is repainted at once when `now` is set,
    // so the change is on the screen before the next keystroke is handled.
    void setSourceText(int index, const QByteArray &bytes);
    void setSourceColour(int index, const QColor &colour, bool now = false);
    void setTypedText(int index, const QByteArray &bytes, bool now = false);
    void repaintCell(const BoardCell &cell);

    // The one font of all cells, chosen once among the CJK fonts installed.
    static const QFont &cellFont();

    QSize sizeHint() const override;

signals:
    // A typed cell was clicked (pressed and released on the same cell).
    void typedCellClicked(int index);

protected:
    void paintEvent(QPaintEvent *event) override;
    void mousePressEvent(QMouseEvent *event) override;
    void mouseReleaseEvent(QMouseEvent *event) override;
    void mouseMoveEvent(QMouseEvent *event) override;

private:
    int typedCellAt(const QPoint &pos) const;
    bool cellAt(const QPoint &pos) const;
    // A character laid out once, drawn as often as it occurs: a page turn paints 840 cells.
    struct Glyph {
        QStaticText text;
        QPointF offset;     // centres it in a cell, at its drawn size
        qreal scale;        // below 1 for a character wider or taller than a cell (a Chinese
                            // character in a cell of 10 px): drawn smaller, whole and readable
    };
    const Glyph &glyphFor(const QString &shown) const;
    void paintLines(class QPainter &painter, const QRect &area, int (*lineTop)(int), const CellArray &cells,
                    const QColor &background) const;

    CellArray source_;
    CellArray typed_;
    int pressedCell_ = -1;
    mutable QHash<QString, Glyph> glyphs_;
};

} // namespace tavrin
