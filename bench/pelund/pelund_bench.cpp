// pelund_bench: the score module against the tools it is built on, each pair measured the same
// way in one run, subject and baseline in turn, medians printed.
//   - pelund-host --rows (score and number order) against mdb-export of the same table: whole
//     processes, each started from a small launcher (child_usage) so that its peak memory is its
//     own; the rows pelund-host prints are compared with mdb-export's field by field.
//   - the Excel export against libxlsxwriter writing the same cells alone: each in a fresh
//     process after reading the database, only the phase measured; the two workbooks' cells are
//     compared.
// Usage: pelund_bench [--rounds N] [FILE.mdb]   (QT_QPA_PLATFORM=offscreen without a display)
// Without FILE a 20,000-row score database is written with the server's Jet writer. Everything
// is written in a temporary folder that goes when the benchmark ends.
#include "bench_runs.h"
#include "row_check.h"
#include "xlsx_phase.h"

#ifdef PELUND_BENCH_HAS_JET_WRITER
#include "score_database.h"
#endif

#include <QCoreApplication>
#include <QDir>
#include <QFile>
#include <QTemporaryDir>

#include <algorithm>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <functional>

namespace {

constexpr int kRows = 20000;
constexpr int kDefaultRounds = 7;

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
        std::fprintf(stderr, "pelund_bench: cannot write the database: %s\n", qPrintable(error));
        return {};
    }
    return path;
}
#endif

// The benchmark's own files, configuration and caches stay in `dir` (the window's file dialog
// saves its settings, the platform plugin wants a runtime folder, fontconfig a cache).
void keepFilesIn(const QTemporaryDir &dir) {
    for (const char *variable : {"XDG_CONFIG_HOME", "XDG_CACHE_HOME", "XDG_DATA_HOME", "XDG_RUNTIME_DIR"}) {
        const QString folder = dir.filePath(QString::fromLatin1(variable).toLower());
        QDir().mkpath(folder);
        QFile::setPermissions(folder, QFile::ReadOwner | QFile::WriteOwner | QFile::ExeOwner);
        qputenv(variable, QFile::encodeName(folder));
    }
    if (!qEnvironmentVariableIsSet("QT_QPA_PLATFORM"))
        qputenv("QT_QPA_PLATFORM", "offscreen");
}

void printRow(const char *label, double subject, double baseline, const char *unit, double ratio, const char *goal) {
    std::printf("  %-38s %9.1f %-2s %9.1f %-2s %7.2f   %s\n", label, subject, unit, baseline, unit, ratio, goal);
}

// Rounds of subject and baseline in turn; false when a run failed.
bool runRounds(int rounds, bench::Pairs &pairs, const std::function<std::optional<bench::Usage>()> &subject,
               const std::function<std::optional<bench::Usage>()> &baseline) {
    for (int round = 0; round < rounds; ++round) {
        const auto a = subject();
        const auto b = baseline();
        if (!a || !b)
            return false;
        pairs.subject.push_back(*a);
        pairs.baseline.push_back(*b);
    }
    return true;
}

QByteArray readAll(const QString &path) {
    QFile file(path);
    return file.open(QIODevice::ReadOnly) ? file.readAll() : QByteArray();
}

// pelund-host --rows ORDER against mdb-export; false when a run failed or the rows differ.
bool benchRows(const QTemporaryDir &dir, const QString &host, const QString &database, const char *order, int rounds) {
    const QString ours = dir.filePath(QStringLiteral("rows-%1.csv").arg(order));
    const QString theirs = dir.filePath("mdb-export.csv");
    bench::Pairs pairs;
    const bool ran = runRounds(
        rounds, pairs, [&] { return bench::runWholeProcess(ours, host, {"--rows", order}); },
        [&] { return bench::runWholeProcess(theirs, "mdb-export", {database, QString::fromUtf8("成绩")}); });
    if (!ran)
        return false;
    const auto orderKind =
        std::strcmp(order, "score") == 0 ? pelund::ScoreOrder::ByScore : pelund::ScoreOrder::ByNumber;
    const bench::RowCheck check = bench::compareRows(readAll(ours), readAll(theirs), orderKind);

    std::printf("pelund-host --rows %s / mdb-export, whole processes\n", order);
    std::printf("  rows: %lld of %lld equal field by field%s\n", static_cast<long long>(check.equal),
                static_cast<long long>(check.rows), check.problem.isEmpty() ? ", in the window's order" : "");
    using bench::Usage;
    printRow("wall", 1000 * bench::medianOf(pairs.subject, &Usage::wallSeconds),
             1000 * bench::medianOf(pairs.baseline, &Usage::wallSeconds), "ms",
             bench::medianRatio(pairs, &Usage::wallSeconds), "<= 1.0");
    printRow("cpu", 1000 * bench::medianOf(pairs.subject, &Usage::cpuSeconds),
             1000 * bench::medianOf(pairs.baseline, &Usage::cpuSeconds), "ms",
             bench::medianRatio(pairs, &Usage::cpuSeconds), "");
    printRow("peak memory of each process", bench::medianOf(pairs.subject, &Usage::peakKb) / 1024,
             bench::medianOf(pairs.baseline, &Usage::peakKb) / 1024, "MB", bench::medianRatio(pairs, &Usage::peakKb),
             "<= 2.0");
    if (!check.problem.isEmpty())
        std::printf("  ROWS DIFFER: %s\n", qPrintable(check.problem));
    return check.problem.isEmpty();
}

// The Excel export against libxlsxwriter alone; false when a run failed or the cells differ.
bool benchXlsx(const QTemporaryDir &dir, const QString &database, int rounds) {
    const QString self = QCoreApplication::applicationFilePath();
    const QString ours = dir.filePath("export.xlsx"), theirs = dir.filePath("libxlsxwriter.xlsx");
    bench::Pairs pairs;
    std::vector<double> barUpdates;
    const bool ran = runRounds(
        rounds, pairs,
        [&]() -> std::optional<bench::Usage> {
            QFile::remove(ours);
            QStringList extra;
            const auto usage = bench::runPhaseReporter(self, {"--xlsx-phase", "export", database, ours}, &extra);
            barUpdates.push_back(extra.value(0).toDouble());
            return usage;
        },
        [&] { return bench::runPhaseReporter(self, {"--xlsx-phase", "baseline", database, theirs}); });
    if (!ran)
        return false;
    const QString difference = bench::compareWorkbooks(ours, theirs);

    std::printf("xlsx export, progress window on / libxlsxwriter alone writing the same cells\n");
    std::printf("  each phase in a fresh process after opening the window; workbooks: %s\n",
                difference.isEmpty() ? "sheet and strings identical" : "DIFFERENT");
    using bench::Usage;
    printRow("wall", 1000 * bench::medianOf(pairs.subject, &Usage::wallSeconds),
             1000 * bench::medianOf(pairs.baseline, &Usage::wallSeconds), "ms",
             bench::medianRatio(pairs, &Usage::wallSeconds), "<= 1.1");
    printRow("cpu", 1000 * bench::medianOf(pairs.subject, &Usage::cpuSeconds),
             1000 * bench::medianOf(pairs.baseline, &Usage::cpuSeconds), "ms",
             bench::medianRatio(pairs, &Usage::cpuSeconds), "");
    printRow("peak memory growth in the phase", bench::medianOf(pairs.subject, &Usage::peakKb) / 1024,
             bench::medianOf(pairs.baseline, &Usage::peakKb) / 1024, "MB", bench::medianRatio(pairs, &Usage::peakKb),
             "");
    std::printf("  %-38s %9.0f\n", "progress bar updates", bench::median(barUpdates));
    if (!difference.isEmpty())
        std::printf("  WORKBOOKS DIFFER: %s\n", qPrintable(difference));
    return difference.isEmpty();
}

} // namespace

int main(int argc, char **argv) {
    if (argc == 5 && std::strcmp(argv[1], "--xlsx-phase") == 0) {
        const auto phase = std::strcmp(argv[2], "export") == 0 ? bench::XlsxPhase::Export : bench::XlsxPhase::Baseline;
        return bench::runXlsxPhase(phase, QString::fromLocal8Bit(argv[3]), QString::fromLocal8Bit(argv[4]), 1, argv);
    }
    int rounds = kDefaultRounds;
    QString given;
    for (int i = 1; i < argc; ++i) {
        if (std::strcmp(argv[i], "--rounds") == 0 && i + 1 < argc)
            rounds = std::max(1, std::atoi(argv[++i]));
        else
            given = QString::fromLocal8Bit(argv[i]);
    }

    QTemporaryDir dir;
    if (!dir.isValid())
        return 1;
    keepFilesIn(dir);
    QCoreApplication app(argc, argv);

    // pelund-host reads pelund.dcd beside itself: a copy of it with the database goes in the folder.
    const QString hostFolder = dir.filePath("host");
    QDir().mkpath(hostFolder);
    const QString database = QDir(hostFolder).filePath("pelund.dcd");
    const QString host = QDir(hostFolder).filePath("pelund-host");
    QString source = given;
#ifdef PELUND_BENCH_HAS_JET_WRITER
    if (given.isEmpty())
        source = writeBigDatabase(dir.filePath("written.mdb"));
#endif
    if (source.isEmpty() || !QFile::copy(source, database) ||
        !QFile::copy(QCoreApplication::applicationDirPath() + "/pelund-host", host)) {
        std::fprintf(stderr, "usage: pelund_bench [--rounds N] [FILE.mdb]   (a score database; this build %s)\n",
#ifdef PELUND_BENCH_HAS_JET_WRITER
                     "could not write or copy one"
#else
                     "has no Jet writer: give a file"
#endif
        );
        return 2;
    }

    std::printf("pelund_bench: %s; %d rounds, subject and baseline in turn\n",
                given.isEmpty() ? "20,000 rows from the server's Jet writer" : qPrintable(given), rounds);
    std::printf("medians; ratio: the median of the rounds' subject / baseline\n\n");
    std::printf("  %-38s %12s %12s %7s   %s\n", "", "subject", "baseline", "ratio", "goal");
    bool same = benchRows(dir, host, database, "score", rounds);
    same = benchRows(dir, host, database, "number", rounds) && same;
    same = benchXlsx(dir, database, rounds) && same;
    return same ? 0 : 1;
}
