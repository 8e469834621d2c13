/*
 * Paints a page of source and typed cells inside one widget and maps mouse positions back to
 * cells. The setters store a cell's bytes with their decoded form; painting reads those records
 * and takes the laid-out text from a cache keyed by that form. Painting and hit testing both walk
 * the grid through forCellsIn, so the clickable area follows the drawn one. A press stores its
 * typed cell, and the release compares against it before the signal goes out.
 */
#include "board_panel.h"

#include "gbk.h"

#include <QFontDatabase>

#include <algorithm>
#include <QMouseEvent>
#include <QPaintEvent>
#include <QPainter>

namespace tavrin {
namespace {

constexpr int GridWidth = CellsPerRow * CellWidth;

// Control bytes (line breaks among them) take a cell but show nothing.
QString displayForm(const QByteArray &bytes) {
    QString shown = gbk::toDisplay(bytes);
    shown.removeIf([](QChar c) { return c.category() == QChar::Other_Control; });
    return shown;
}

// Calls visit(index) for every cell of one kind (lines at `lineTop(row)`) that meets `area`.
template <typename LineTop, typename Visit>
void forCellsIn(const QRect &area, LineTop lineTop, Visit visit) {
    // QRect's right edge is inclusive, hence the - 1 here and the <= in the column loop. With
    // cells 10 px wide, an area covering grid offsets 5 to 20 visits columns 0 to 2.
    const int first = qMax(area.left(), GridLeft);
    const int last = qMin(area.right(), GridLeft + GridWidth - 1);
    // An area beside the grid has to stop here: integer division rounds towards zero, so an offset
    // of -3 would still count as column 0.
    if (first > last)
        return;
    for (int row = 0; row < PageRows; ++row) {
        const int top = lineTop(row);
        if (area.bottom() < top || area.top() >= top + CellHeight)
            continue;
        const int rowStart = row * CellsPerRow;
        for (int column = (first - GridLeft) / CellWidth; column <= (last - GridLeft) / CellWidth; ++column)
            visit(rowStart + column);
    }
}

} // namespace

BoardPanel::BoardPanel(QWidget *parent) : QFrame(parent) {
    setFrameStyle(QFrame::Panel | QFrame::Raised);
    setMouseTracking(true);   // hand pointer over the cells
    for (int row = 0; row < PageRows; ++row) {
        for (int column = 0; column < CellsPerRow; ++column) {
            const int index = row * CellsPerRow + column;
            source_[index].rect = QRect(cellLeft(column), sourceTop(row), CellWidth, CellHeight);
            // Only source cells get a colour. Typed cells keep an invalid one, which paintLines
            // replaces with the palette's text colour.
            source_[index].fontColour = notJudgedColour();
            typed_[index].rect = QRect(cellLeft(column), typedTop(row), CellWidth, CellHeight);
        }
    }
}

// The first call needs a running QApplication, since it queries the font database. If neither
// candidate is installed, the family stays empty and Qt chooses the font.
const QFont &BoardPanel::cellFont() {
    static const QFont font = [] {
        // A CJK font whose line is 16 px at this size, as the cells are (12 pt at 96 dpi).
        QString family;
        const QStringList installed = QFontDatabase::families();
        for (const char *candidate : {"WenQuanYi Zen Hei", "Noto Sans CJK SC"}) {
            if (installed.contains(QLatin1String(candidate))) {
                family = QLatin1String(candidate);
                break;
            }
        }
        QFont f(family);
        f.setPixelSize(16);
        return f;
    }();
    return font;
}

QSize BoardPanel::sizeHint() const { return {800, 475}; }

// Nothing is repainted here; the caller does that once after filling a page, as
// TypingBoard::gethan does.
void BoardPanel::setSourceText(int index, const QByteArray &bytes) {
    BoardCell &cell = source_[index];
    if (cell.bytes == bytes)
        return;
    cell.bytes = bytes;
    cell.shown = displayForm(bytes);
}

void BoardPanel::setSourceColour(int index, const QColor &colour, bool now) {
    source_[index].fontColour = colour;
    if (now)
        repaintCell(source_[index]);
}

void BoardPanel::setTypedText(int index, const QByteArray &bytes, bool now) {
    BoardCell &cell = typed_[index];
    if (cell.bytes != bytes) {
        cell.bytes = bytes;
        cell.shown = displayForm(bytes);
    }
    if (now)
        repaintCell(cell);
}

// repaint() paints before it returns, where update() would wait for the event loop.
void BoardPanel::repaintCell(const BoardCell &cell) { repaint(cell.rect); }

// The reference points into the hash and may dangle after the next insertion, so use it before
// looking up another glyph.
const BoardPanel::Glyph &BoardPanel::glyphFor(const QString &shown) const {
    auto found = glyphs_.constFind(shown);
    if (found != glyphs_.constEnd())
        return *found;
    QStaticText text(shown);
    text.setTextFormat(Qt::PlainText);
    text.prepare(QTransform(), cellFont());
    const QSizeF size = text.size();
    // A 16 x 16 character in a 10 x 16 cell gets scale 0.625, is drawn 10 x 10 and sits at offset
    // (0, 3).
    const qreal scale = std::min({qreal(1), CellWidth / size.width(), CellHeight / size.height()});
    const QPointF offset((CellWidth - size.width() * scale) / 2, (CellHeight - size.height() * scale) / 2);
    return *glyphs_.insert(shown, Glyph{text, offset, scale});
}

void BoardPanel::paintLines(QPainter &painter, const QRect &area, int (*lineTop)(int), const CellArray &cells,
                            const QColor &background) const {
    for (int row = 0; row < PageRows; ++row) {
        const QRect band = area & QRect(GridLeft, lineTop(row), GridWidth, CellHeight);
        if (!band.isEmpty())
            painter.fillRect(band, background);   // opaque cells, one fill per line
    }
    const QColor inherited = palette().color(QPalette::WindowText);
    forCellsIn(area, lineTop, [&](int index) {
        const BoardCell &cell = cells[index];
        if (cell.shown.isEmpty())
            return;
        const Glyph &glyph = glyphFor(cell.shown);
        painter.setPen(cell.fontColour.isValid() ? cell.fontColour : inherited);
        if (glyph.scale < 1) {
            painter.save();
            // Translate comes before scale because the offset is in panel pixels; the other way
            // round it would shrink too.
            painter.translate(cell.rect.topLeft() + glyph.offset);
            painter.scale(glyph.scale, glyph.scale);
            painter.drawStaticText(QPointF(0, 0), glyph.text);
            painter.restore();
        } else {
            painter.drawStaticText(cell.rect.topLeft() + glyph.offset, glyph.text);
        }
    });
}

void BoardPanel::paintEvent(QPaintEvent *event) {
    QFrame::paintEvent(event);
    QPainter painter(this);
    // The same font the glyphs were prepared with, otherwise Qt has to lay the static text out
    // again.
    painter.setFont(cellFont());
    paintLines(painter, event->rect(), sourceTop, source_, sourceBackground());
    paintLines(painter, event->rect(), typedTop, typed_, typedBackground());
}

int BoardPanel::typedCellAt(const QPoint &pos) const {
    int found = -1;
    // One pixel meets at most one cell; between lines or outside the grid the result stays -1.
    forCellsIn(QRect(pos, QSize(1, 1)), typedTop, [&](int index) { found = index; });
    return found;
}

bool BoardPanel::cellAt(const QPoint &pos) const {
    bool found = typedCellAt(pos) >= 0;
    forCellsIn(QRect(pos, QSize(1, 1)), sourceTop, [&](int) { found = true; });
    return found;
}

void BoardPanel::mousePressEvent(QMouseEvent *event) {
    // Pressing another button stores -1 and so cancels a click in progress.
    pressedCell_ = event->button() == Qt::LeftButton ? typedCellAt(event->position().toPoint()) : -1;
    QFrame::mousePressEvent(event);
}

void BoardPanel::mouseReleaseEvent(QMouseEvent *event) {
    // Cleared before the signal, so each release ends the click whether or not it matched.
    const int pressed = pressedCell_;
    pressedCell_ = -1;
    if (event->button() == Qt::LeftButton && pressed >= 0 && typedCellAt(event->position().toPoint()) == pressed)
        emit typedCellClicked(pressed);
    QFrame::mouseReleaseEvent(event);
}

void BoardPanel::mouseMoveEvent(QMouseEvent *event) {
    const Qt::CursorShape wanted = cellAt(event->position().toPoint()) ? Qt::PointingHandCursor : Qt::ArrowCursor;
    if (cursor().shape() != wanted)
        setCursor(wanted);
    QFrame::mouseMoveEvent(event);
}

} // namespace tavrin
