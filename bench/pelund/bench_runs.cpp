/*
 * Starts child programs, turns the one line of figures each prints into a Usage, and reduces many
 * such runs to medians. Both run functions go through runForLine, which reports a failed process
 * on stderr and returns nothing, so callers need only test the optional. The median functions pick
 * one figure by member pointer and share median.
 */
#include "bench_runs.h"

#include <QCoreApplication>
#include <QProcess>

#include <algorithm>
#include <cstdio>

namespace bench {
namespace {

std::optional<QStringList> runForLine(const QString &program, const QStringList &arguments) {
    QProcess process;
    process.setProcessChannelMode(QProcess::ForwardedErrorChannel);
    process.start(program, arguments);
    // A run still going after 300000 ms counts as failed. The exit code means something only after
    // a normal exit, so that is tested first.
    if (!process.waitForFinished(300000) || process.exitStatus() != QProcess::NormalExit || process.exitCode() != 0) {
        std::fprintf(stderr, "pelund_bench: %s %s failed\n", qPrintable(program), qPrintable(arguments.join(' ')));
        return std::nullopt;
    }
    return QString::fromUtf8(process.readAllStandardOutput()).trimmed().split(' ', Qt::SkipEmptyParts);
}

} // namespace

std::optional<Usage> runWholeProcess(const QString &outputFile, const QString &program, const QStringList &arguments) {
    const QString launcher = QCoreApplication::applicationDirPath() + QStringLiteral("/child_usage");
    const auto fields = runForLine(launcher, QStringList{outputFile, program} + arguments);
    if (!fields || fields->size() != 4)
        return std::nullopt;
    // The launcher itself exits with 0 even when the program fails; the program's own status is
    // the first field.
    if (fields->at(0) != QLatin1String("0")) {
        std::fprintf(stderr, "pelund_bench: %s exited with %s\n", qPrintable(program), qPrintable(fields->at(0)));
        return std::nullopt;
    }
    return Usage{fields->at(1).toDouble(), fields->at(2).toDouble(), fields->at(3).toDouble()};
}

std::optional<Usage> runPhaseReporter(const QString &program, const QStringList &arguments, QStringList *extra) {
    const auto fields = runForLine(program, arguments);
    if (!fields || fields->size() < 3)
        return std::nullopt;
    if (extra)
        *extra = fields->mid(3);
    return Usage{fields->at(0).toDouble(), fields->at(1).toDouble(), fields->at(2).toDouble()};
}

double median(std::vector<double> values) {
    if (values.empty())
        return 0;
    std::sort(values.begin(), values.end());
    const std::size_t middle = values.size() / 2;
    // An even count averages the middle two: 1, 2, 3, 4 gives 2.5.
    return values.size() % 2 ? values[middle] : (values[middle - 1] + values[middle]) / 2;
}

double medianOf(const std::vector<Usage> &runs, double Usage::*figure) {
    std::vector<double> values;
    for (const Usage &run : runs)
        values.push_back(run.*figure);
    return median(values);
}

// Pairing by round matters: subjects 1, 4, 6 over baselines 1, 2, 6 give ratios 1, 2, 1 and median
// 1, while the medians' ratio is 2. Rounds with a zero baseline are left out.
double medianRatio(const Pairs &pairs, double Usage::*figure) {
    std::vector<double> ratios;
    for (std::size_t i = 0; i < pairs.subject.size() && i < pairs.baseline.size(); ++i)
        if (pairs.baseline[i].*figure > 0)
            ratios.push_back(pairs.subject[i].*figure / pairs.baseline[i].*figure);
    return median(ratios);
}

} // namespace bench
