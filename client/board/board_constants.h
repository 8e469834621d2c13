#pragma once
// Geometry and colours of the typing board, in the coordinates of the board panel `clientpan`.
#include <QColor>

namespace tavrin {

constexpr int CellsPerRow = 70;
constexpr int PageRows = 6;
constexpr int PageSize = PageRows * CellsPerRow;   // 420 cells on one page
constexpr int CellSlots = 466;                     // slots 420..465 stay empty

constexpr int CellWidth = 10;
constexpr int CellHeight = 16;
constexpr int GridLeft = 40;        // left of column 0
constexpr int RowPitch = 70;        // a source line and its typed line repeat every 70 px
constexpr int SourceTop = 24;       // top of the source line of row 0
constexpr int TypedTop = 42;        // top of the typed line of row 0 (18 px below its source line)

// Cursor bar `curflash` (16 x 3, a 10 x 1 black bar at its top-left), one pixel below the typed cell.
constexpr int CursorBarWidth = 16;
constexpr int CursorBarHeight = 3;
constexpr int CursorBarTop = 59;

// Capture control `temp`, moved along with the cursor (in its own parent's coordinates).
constexpr int CaptureTop = 41;

// Hint label `inputhelp`, above the source line of the cursor's row.
constexpr int HintWidth = 120;
constexpr int HintHeight = 18;
constexpr int HintTop = 3;

inline int cellLeft(int column) { return GridLeft + CellWidth * column; }
inline int sourceTop(int row) { return SourceTop + RowPitch * row; }
inline int typedTop(int row) { return TypedTop + RowPitch * row; }

// clSkyBlue, clWhite and the three judgement colours of a source cell.
inline QColor sourceBackground() { return QColor(166, 202, 240); }
inline QColor typedBackground() { return QColor(255, 255, 255); }
inline QColor notJudgedColour() { return QColor(0, 0, 0); }
inline QColor rightColour() { return QColor(0, 0, 255); }
inline QColor wrongColour() { return QColor(255, 0, 0); }

} // namespace tavrin
