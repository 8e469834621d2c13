#pragma once
// The classic desktop look the client's forms were drawn for: named colours, the window
// font, and the one-pixel bevels of panels and static texts.
#include <QColor>
#include <QFont>
#include <QRect>

class QPainter;
class QWidget;

namespace tavrin::look {

// Colours by their classic names (RGB).
inline const QColor clBtnFace(212, 208, 200);
inline const QColor clBtnHighlight(255, 255, 255);
inline const QColor clBtnShadow(128, 128, 128);
inline const QColor clRed(255, 0, 0);
inline const QColor clBlue(0, 0, 255);
inline const QColor clBlack(0, 0, 0);
inline const QColor clWhite(255, 255, 255);
inline const QColor clYellow(255, 255, 0);
inline const QColor clSkyBlue(166, 202, 240);
inline const QColor clMoneyGreen(192, 220, 192);

// A colour given as a classic colour value $00BBGGRR.
QColor fromColorRef(quint32 bgr);

// The forms' small sans-serif face at a pixel height; CJK glyphs come from the same family.
QFont windowFont(int pixelHeight = 12, bool bold = false);

// Places a window's client area in the middle of the primary screen's work area.
void centreOnDesktop(QWidget &window);

enum class Bevel { Raised, Lowered };
// One pixel of bevel just inside rect: light top-left and dark bottom-right when raised.
void drawBevel(QPainter &painter, const QRect &rect, Bevel bevel);
// The panel edge: a lowered outer and a raised inner bevel; returns what lies inside.
QRect drawPanelEdge(QPainter &painter, const QRect &rect);

} // namespace tavrin::look
