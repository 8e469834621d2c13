// Run on demand: bin/pelund_bench [FILE.mdb]   (QT_QPA_PLATFORM=offscreen without a display)
// A FILE that does not exist yet, or none, is written first as a 20,000-row score database by
// the server's Jet writer. With --memory FILE it only reports the memory the table takes.
#include "DBGridToExcel.h"
#include "Unit1.h"
#include "document_opener.h"
#include "score_model.h"
#include "score_query.h"
#include "text_export.h"
#include "workbook_app.h"

#ifdef PELUND_BENCH_HAS_JET_WRITER
#include "score_database.h"
#endif

#include <QApplication>
#include <QElapsedTimer>
#include <QFile>
#include <QMessageBox>
#include <QProcess>
#include <QProgressBar>
#include <QTemporaryDir>
#include <QTimer>

#include <xlsxwriter.h>

#include <sys/resource.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <cstdio>
#include <cstring>
#include <functional>
#include <vector>

namespace {

constexpr int kRows = 20000;
constexpr int kRepeats = 5;

double medianMs(const std::function<void()> &work) {
    std::vector<double> times;
    for (int i = 0; i < kRepeats; ++i) {
        QElapsedTimer timer;
        timer.start();
        work();
        times.push_back(timer.nsecsElapsed() / 1e6);
    }
    std::sort(times.begin(), times.end());
    return times[times.size() / 2];
}

long maxRssKb(int who) {
    rusage usage{};
    getrusage(who, &usage);
    return usage.ru_maxrss;
}

// mdb-export of the table to /dev/null: the reading library's own tool, our floor.
void mdbExport(const QString &path) {
    const pid_t child = fork();
    if (child == 0) {
        const QByteArray file = QFile::encodeName(path);
        freopen("/dev/null", "w", stdout);
        execlp("mdb-export", "mdb-export", file.constData(), "成绩", static_cast<char *>(nullptr));
        _exit(127);
    }
    int status = 0;
    waitpid(child, &status, 0);
}

#ifdef PELUND_BENCH_HAS_JET_WRITER
QString writeBigDatabase(const QString &path) {
    const char *names[] = {"何静", "孙悦", "胡蝶", "马超", "林小雨", "高远", "欧阳长名", "李"};
    const char *units[] = {"湖州市第一中学", "温州医科大学", "宁波市鄞州区实验学校", ""};
    std::vector<tavrin::jet::ScoreRow> rows;
    for (int i = 0; i < kRows; ++i) {
        tavrin::jet::ScoreRow row;
        row.number = QString::number((i * 7919) % kRows + 1);
        row.name = QString::fromUtf8(names[i % 8]) + QString::number(i);
        row.right = 1000 + i % 700;
        row.wrong = i % 31;
        row.accuracy = QString("%1%").arg(90 + (i % 100) / 10.0);
        row.secondsUsed = 300 + i % 300;
        row.contestSeconds = 600;
        row.totalCharacters = 1031 + i % 700;
        row.score = (i % 400) / 4.0; // many ties
        row.unit = QString::fromUtf8(units[i % 4]);
        rows.push_back(row);
    }
    QString error;
    if (!tavrin::jet::writeScoreDatabase(path, rows, "plumtea", &error)) {
        std::fprintf(stderr, "cannot write the database: %s\n", qPrintable(error));
        return {};
    }
    return path;
}
#endif

class NoDesktop : public pelund::DocumentOpener {
public:
    bool open(const QString &, const QString &) override { return true; }
};

} // namespace

long residentHighWaterKb() {
    QFile status(QStringLiteral("/proc/self/status"));
    status.open(QIODevice::ReadOnly);
    for (const QByteArray &line : status.readAll().split('\n'))
        if (line.startsWith("VmHWM:"))
            return line.mid(6).trimmed().split(' ').value(0).toLong();
    return 0;
}

// In a fresh process, so that nothing freed earlier hides the table's memory.
int measureMemory(const char *file) {
    const long before = residentHighWaterKb();
    const auto query = pelund::openScoreQuery({QFile::decodeName(file), "plumtea"}, pelund::ScoreOrder::ByScore);
    const long after = residentHighWaterKb();
    std::printf("%ld\n", query.table ? after - before : -1);
    return 0;
}

long tableMemoryKb(const QString &self, const QString &path) {
    QProcess child;
    child.start(self, {QStringLiteral("--memory"), path});
    child.waitForFinished(60000);
    return child.readAllStandardOutput().trimmed().toLong();
}

int main(int argc, char **argv) {
    if (argc == 3 && std::strcmp(argv[1], "--memory") == 0)
        return measureMemory(argv[2]);
    QApplication app(argc, argv);
    QTemporaryDir dir;
    QString path = argc > 1 ? QString::fromLocal8Bit(argv[1]) : dir.filePath(QStringLiteral("pelund.dcd"));
#ifdef PELUND_BENCH_HAS_JET_WRITER
    if (!QFile::exists(path))
        path = writeBigDatabase(path);
#endif
    if (!QFile::exists(path))
        path.clear();
    if (path.isEmpty()) {
        std::fprintf(stderr, "usage: pelund_bench FILE.mdb (a 20,000-row score database; this build has no Jet writer)\n");
        return 2;
    }
    const pelund::ScoreSource source{path, "plumtea"};

    const long tableKb = tableMemoryKb(QCoreApplication::applicationFilePath(), path);
    pelund::ScoreQueryResult held = pelund::openScoreQuery(source, pelund::ScoreOrder::ByScore);
    if (!held.table) {
        std::fprintf(stderr, "cannot open %s\n", qPrintable(path));
        return 1;
    }
    const std::size_t rows = held.table->rows.size();
    mdbExport(path);
    const long rssMdbExport = maxRssKb(RUSAGE_CHILDREN);

    const double ours = medianMs([&] { pelund::openScoreQuery(source, pelund::ScoreOrder::ByScore); });
    const double oursByNumber = medianMs([&] { pelund::openScoreQuery(source, pelund::ScoreOrder::ByNumber); });
    const double baseline = medianMs([&] { mdbExport(path); });

    std::printf("pelund_bench: %zu rows, %s\n\n", rows, qPrintable(path));
    std::printf("%-44s %10s %12s %8s\n", "", "pelund", "baseline", "goal");
    std::printf("%-44s %8.1fms %10.1fms %6s   (baseline: mdb-export to /dev/null)\n",
                "open + read + sort by score (median of 5)", ours, baseline, "300ms");
    std::printf("%-44s %8.1fms %10.1fms %6s\n", "open + read + sort by number", oursByNumber, baseline, "300ms");
    std::printf("%-44s %8.1fMB %10.1fMB %6s   (baseline: mdb-export's peak RSS)\n",
                "memory for the table (peak RSS growth)", tableKb / 1024.0, rssMdbExport / 1024.0,
                "50MB");

    // Text export: formatting and the atomic write, beside writing the same bytes plainly.
    const QString textPath = dir.filePath("scores.txt");
    const double text = medianMs([&] {
        pelund::writeFileReplacing(textPath, pelund::formatTextExport(*held.table).content);
    });
    const QByteArray bytes = pelund::formatTextExport(*held.table).content;
    const double plainWrite = medianMs([&] {
        QFile file(dir.filePath("plain.txt"));
        file.open(QIODevice::WriteOnly);
        file.write(bytes);
    });
    std::printf("%-44s %8.1fms %10.1fms %6s   (baseline: writing the same %lld bytes)\n",
                "text export (format + temp file + rename)", text, plainWrite, "200ms",
                static_cast<long long>(bytes.size()));

    // Excel export through the window's component, progress window on.
    pelund::Tmaincj window(source);
    if (!window.FormCreate())
        return 1;
    window.show();
    NoDesktop desktop;
    const QString xlsxPath = dir.filePath("scores.xlsx");
    window.gridToExcel().setWorkbookFactory([&] { return std::make_unique<pelund::XlsxWorkbookApp>(xlsxPath, desktop); });
    int barMoves = 0, lastBar = -1;
    window.gridToExcel().OnProgress = [&](pelund::TDBGridToExcel *component) {
        const int value = component->progressWindow()->findChild<QProgressBar *>()->value();
        barMoves += value != lastBar;
        lastBar = value;
    };
    // The export ends with a message saying where the workbook went: close it at once.
    QTimer closeMessage;
    QObject::connect(&closeMessage, &QTimer::timeout, [] {
        if (auto *box = qobject_cast<QMessageBox *>(QApplication::activeModalWidget()))
            box->accept();
    });
    closeMessage.start(1);
    QElapsedTimer excelTimer;
    excelTimer.start();
    window.gridToExcel().RunExport();
    const double excel = excelTimer.nsecsElapsed() / 1e6;

    // Baseline: libxlsxwriter alone writing the same cells.
    QElapsedTimer rawTimer;
    rawTimer.start();
    {
        lxw_workbook *book = workbook_new(QFile::encodeName(dir.filePath("raw.xlsx")).constData());
        lxw_worksheet *sheet = workbook_add_worksheet(book, nullptr);
        const pelund::ScoreModel &model = window.query();
        for (int r = 0; r < model.rowCount(); ++r)
            for (int c = 0; c < model.columnCount(); ++c)
                worksheet_write_string(sheet, r + 1, c, model.index(r, c).data().toString().toUtf8().constData(), nullptr);
        workbook_close(book);
    }
    const double raw = rawTimer.nsecsElapsed() / 1e6;
    std::printf("%-44s %8.1fms %10.1fms %6s   (baseline: libxlsxwriter alone, same cells)\n",
                "xlsx export (progress window on)", excel, raw, "2000ms");
    std::printf("%-44s %8d %12s\n", "progress bar steps seen", barMoves, "");
    return 0;
}
