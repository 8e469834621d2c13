#include "xlsx_phase.h"

#include "DBGridToExcel.h"
#include "Unit1.h"
#include "decimal_number.h"
#include "document_opener.h"
#include "score_model.h"
#include "workbook_app.h"

#include "gbk.h"

#include <QApplication>
#include <QElapsedTimer>
#include <QFile>
#include <QMessageBox>
#include <QProcess>
#include <QProgressBar>
#include <QTimer>

#include <xlsxwriter.h>

#include <malloc.h>

#include <cstdio>
#include <ctime>
#include <optional>
#include <vector>

namespace bench {
namespace {

long statusKb(const char *field) {
    QFile status(QStringLiteral("/proc/self/status"));
    if (!status.open(QIODevice::ReadOnly))
        return 0;
    for (const QByteArray &line : status.readAll().split('\n'))
        if (line.startsWith(field))
            return line.mid(qstrlen(field)).trimmed().split(' ').value(0).toLong();
    return 0;
}

double cpuSeconds() {
    timespec now{};
    clock_gettime(CLOCK_PROCESS_CPUTIME_ID, &now);
    return double(now.tv_sec) + double(now.tv_nsec) / 1e9;
}

// From its construction to print(): time, CPU time and the peak's growth over the memory the
// process held at the start (the kernel's peak is reset then, through clear_refs). The phase
// ends with the heap settled: the allocator leaves the merging of freed memory (the workbook's,
// above all) to the next large allocation, which would otherwise fall inside one phase and
// outside the other.
class PhaseMeter {
public:
    PhaseMeter() : residentKb_(statusKb("VmRSS:")) {
        QFile clear(QStringLiteral("/proc/self/clear_refs"));
        peakReset_ = clear.open(QIODevice::WriteOnly) && clear.write("5") == 1;
        cpu_ = cpuSeconds();
        wall_.start();
    }
    void print(int barUpdates) const {
        malloc_trim(0);
        const double wall = wall_.nsecsElapsed() / 1e9, cpu = cpuSeconds() - cpu_;
        const long growth = peakReset_ ? statusKb("VmHWM:") - residentKb_ : -1;
        std::printf("%.6f %.6f %ld %d\n", wall, cpu, growth, barUpdates);
    }

private:
    long residentKb_;
    bool peakReset_ = false;
    double cpu_ = 0;
    QElapsedTimer wall_;
};

class NoDesktop : public pelund::DocumentOpener {
public:
    bool open(const QString &, const QString &) override { return true; }
};

struct Cell {
    lxw_row_t row;
    lxw_col_t column;
    std::optional<double> number;
    qsizetype text = 0; // where its UTF-8 text starts in Cells::texts
};

// The cells the export writes for the window's grid (every column shows, at its position), in
// its order and with its rule for numbers (plain decimals as numbers). The texts share one
// buffer: the heap keeps the shape the window left it in, as it does for the export, whose
// texts are the table's.
struct Cells {
    std::vector<Cell> cells;
    QByteArray texts; // each NUL-terminated
};

Cells cellsOf(const pelund::ScoreModel &grid) {
    Cells prepared;
    auto add = [&prepared](int row, int column, QByteArrayView gbkText) {
        if (gbkText.isEmpty())
            return;
        Cell cell{lxw_row_t(row), lxw_col_t(column), pelund::plainDecimalNumber(gbkText), prepared.texts.size()};
        if (!cell.number) {
            gbk::appendToUtf8(gbkText, prepared.texts);
            prepared.texts += '\0';
        }
        prepared.cells.push_back(cell);
    };
    prepared.cells.reserve(static_cast<std::size_t>(grid.rowCount() + 1) * grid.columnCount());
    for (int c = 0; c < grid.columnCount(); ++c)
        add(0, c, gbk::fromDisplay(grid.headerData(c, Qt::Horizontal, Qt::DisplayRole).toString()));
    for (int r = 0; r < grid.rowCount(); ++r)
        for (int c = 0; c < grid.columnCount(); ++c)
            add(r + 1, c, grid.gbkText(r, c));
    return prepared;
}

bool writeWithLibxlsxwriter(const Cells &prepared, const QString &path) {
    lxw_workbook *book = workbook_new(QFile::encodeName(path).constData());
    lxw_worksheet *sheet = book ? workbook_add_worksheet(book, nullptr) : nullptr;
    if (!sheet)
        return false;
    for (const Cell &cell : prepared.cells) {
        if (cell.number)
            worksheet_write_number(sheet, cell.row, cell.column, *cell.number, nullptr);
        else
            worksheet_write_string(sheet, cell.row, cell.column, prepared.texts.constData() + cell.text, nullptr);
    }
    return workbook_close(book) == LXW_NO_ERROR;
}

QByteArray zipMember(const QString &zip, const char *member) {
    QProcess unzip;
    unzip.start(QStringLiteral("unzip"), {QStringLiteral("-p"), zip, QString::fromLatin1(member)});
    if (!unzip.waitForFinished(60000) || unzip.exitStatus() != QProcess::NormalExit || unzip.exitCode() != 0)
        return {};
    return unzip.readAllStandardOutput();
}

} // namespace

int runXlsxPhase(XlsxPhase phase, const QString &database, const QString &workbook, int argc, char **argv) {
    QApplication app(argc, argv);
    pelund::Tmaincj window({database, QStringLiteral("plumtea")});
    if (!window.FormCreate())
        return 1;
    // The operator has the window in front of them, drawn, before they ask for the export.
    window.show();
    for (int i = 0; i < 3; ++i)
        QApplication::processEvents();

    if (phase == XlsxPhase::Baseline) {
        const Cells cells = cellsOf(window.query());
        const PhaseMeter meter;
        if (!writeWithLibxlsxwriter(cells, workbook))
            return 1;
        meter.print(0);
        return 0;
    }

    NoDesktop desktop;
    int barUpdates = 0;
    pelund::TDBGridToExcel &component = window.gridToExcel();
    component.setWorkbookFactory([&] {
        // The progress window is up by now; its bar is counted by signal, not looked up per record.
        if (component.progressWindow())
            if (auto *bar = component.progressWindow()->findChild<QProgressBar *>())
                QObject::connect(bar, &QProgressBar::valueChanged, [&barUpdates] { ++barUpdates; });
        return std::make_unique<pelund::XlsxWorkbookApp>(workbook, desktop);
    });
    // The export ends with a message saying where the workbook went: the phase ends when it is
    // up, and it is closed at once.
    std::optional<PhaseMeter> meter;
    QTimer closeMessage;
    QObject::connect(&closeMessage, &QTimer::timeout, [&] {
        if (auto *box = qobject_cast<QMessageBox *>(QApplication::activeModalWidget())) {
            meter->print(barUpdates);
            box->accept();
        }
    });
    closeMessage.start(1);
    meter.emplace();
    component.RunExport();
    return QFile::exists(workbook) ? 0 : 1;
}

QString compareWorkbooks(const QString &subject, const QString &baseline) {
    for (const char *member : {"xl/worksheets/sheet1.xml", "xl/sharedStrings.xml"}) {
        const QByteArray ours = zipMember(subject, member), theirs = zipMember(baseline, member);
        if (ours.isEmpty() || theirs.isEmpty())
            return QStringLiteral("%1 cannot be read (is unzip installed?)").arg(QString::fromLatin1(member));
        if (ours != theirs)
            return QStringLiteral("%1 differs").arg(QString::fromLatin1(member));
    }
    return {};
}

} // namespace bench
