#pragma once
// Measuring the benchmark's subjects and baselines the same way, round by round, and the
// medians it prints.
#include <QString>
#include <QStringList>

#include <optional>
#include <vector>

namespace bench {

// One run's figures: wall and CPU seconds and peak memory (what wait4 reports for a whole
// process, or the growth of a process's peak during a measured phase).
struct Usage {
    double wallSeconds = 0;
    double cpuSeconds = 0;
    double peakKb = 0;
};

// Runs `program` through child_usage (beside this benchmark) with its standard output in
// `outputFile`; nothing when it cannot be run or does not exit with 0.
std::optional<Usage> runWholeProcess(const QString &outputFile, const QString &program, const QStringList &arguments);

// Runs `program` and reads the figures it prints about its own measured phase as one line,
// "WALL_SECONDS CPU_SECONDS PEAK_GROWTH_KB [EXTRA...]"; `extra` gets the rest of the line.
std::optional<Usage> runPhaseReporter(const QString &program, const QStringList &arguments,
                                      QStringList *extra = nullptr);

// Subject and baseline, run in turn round after round.
struct Pairs {
    std::vector<Usage> subject, baseline;
};

double median(std::vector<double> values);
// The median of one figure, and the median of the rounds' ratios subject / baseline.
double medianOf(const std::vector<Usage> &runs, double Usage::*figure);
double medianRatio(const Pairs &pairs, double Usage::*figure);

} // namespace bench
