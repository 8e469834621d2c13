#pragma once
// The Excel export beside libxlsxwriter alone writing the same cells, each measured the same way
// in a fresh process of its own: both read the database and open the score window first, then
// only the phase is measured (wall and CPU time, and how far it raised the process's peak
// memory).
#include <QString>

namespace bench {

enum class XlsxPhase { Export, Baseline };

// The child's side: runs one phase and prints "WALL_SECONDS CPU_SECONDS PEAK_GROWTH_KB
// BAR_UPDATES". Export: the window's own component with its progress window. Baseline: the
// cells the export writes, prepared before the phase, written with libxlsxwriter alone.
int runXlsxPhase(XlsxPhase phase, const QString &database, const QString &workbook, int argc, char **argv);

// Whether two workbooks hold the same cells: their sheet and shared strings, byte for byte
// (unzip reads them). Empty when they do, else what differs.
QString compareWorkbooks(const QString &subject, const QString &baseline);

} // namespace bench
