// Time to append one result to the score database (through the server's sink) and to
// rebuild it, at several row counts, beside plain-file baselines measured the same way in
// the same run: one clock, the same rounds, bytes written from memory with write + fsync.
// Every step figure comes from the median round of its total, so the steps and the
// remainder line add up to that total.
// Usage: jet_bench [rounds] [rows ...]   (default: 11 rounds; 1000 10000 20000 50000 rows)
#include "atomic_file.h"
#include "gbk.h"
#include "retakes.h"
#include "score_database.h"
#include "score_database_sink.h"

#include <QElapsedTimer>
#include <QFile>
#include <QFileInfo>
#include <QTemporaryDir>

#include <algorithm>
#include <cstdio>
#include <cstdlib>
#include <fcntl.h>
#include <functional>
#include <unistd.h>
#include <vector>

using namespace tavrin;

namespace {

server::ResultRecord result(quint64 sequence) {
    static const char *names[] = {"李清照", "欧阳修", "辛弃疾", "韩梅梅", "司马光", "王五"};
    static const char *units[] = {"湖州市第一中学", "绍兴市越城区卫生院", "三年级二班",
                                  "济南市章丘区图书馆"};
    server::ResultRecord r;
    r.sequence = sequence;
    r.number = QByteArray::number(quint64(1000) + sequence);
    r.name = gbk::fromUtf8(names[sequence % 6]);
    r.className = gbk::fromUtf8(units[sequence % 4]);
    r.secondsUsed = 300 + int(sequence % 300);
    r.right = 800 + int(sequence % 900);
    r.wrong = int(sequence % 17);
    r.textCharacters = 1800;
    r.contestSeconds = 600;
    r.accuracy = double(r.right) / (r.right + r.wrong);
    r.score = (sequence % 2001) / 20.0;
    return r;
}

// One round: its whole time and the time of each step it marked, in milliseconds.
struct Round {
    double total = 0;
    std::vector<double> steps;
};

class StepClock {
public:
    explicit StepClock(Round &round) : round_(round) { timer_.start(); }
    void step() {   // ends the step that began at the previous mark
        const qint64 now = timer_.nsecsElapsed();
        round_.steps.push_back(double(now - last_) / 1e6);
        last_ = now;
    }
    ~StepClock() { round_.total = double(timer_.nsecsElapsed()) / 1e6; }

private:
    Round &round_;
    QElapsedTimer timer_;
    qint64 last_ = 0;
};

// The round of median total out of `rounds` runs of `work`.
Round medianRound(int rounds, const std::function<void(StepClock &)> &work) {
    std::vector<Round> all(static_cast<size_t>(rounds));
    for (Round &round : all) {
        StepClock clock(round);
        work(clock);
    }
    std::sort(all.begin(), all.end(), [](const Round &a, const Round &b) { return a.total < b.total; });
    return all[all.size() / 2];
}

double median(std::vector<double> times) {
    std::sort(times.begin(), times.end());
    return times[times.size() / 2];
}

double medianMs(int rounds, const std::function<void()> &work) {
    return medianRound(rounds, [&](StepClock &) { work(); }).total;
}

// The baselines: `bytes` written to a plain file from memory and flushed to disk.
bool writeAndSync(const QString &path, const QByteArray &bytes, int flags) {
    const int fd = ::open(QFile::encodeName(path).constData(), O_WRONLY | O_CREAT | flags, 0644);
    if (fd < 0)
        return false;
    const bool ok = ::write(fd, bytes.constData(), size_t(bytes.size())) == bytes.size() && ::fsync(fd) == 0;
    return ::close(fd) == 0 && ok;
}

void printLine(const char *what, double ms, const char *note = "") {
    std::printf("  %-52s %9.2f ms  %s\n", what, ms, note);
}

bool measure(int rows, int rounds) {
    QTemporaryDir dir;
    const QString path = dir.filePath("pelund.dcd");
    std::vector<server::ResultRecord> all;
    for (int i = 1; i <= rows; ++i)
        all.push_back(result(quint64(i)));

    jet::ScoreDatabaseSink sink(dir.path());
    sink.resultsChanged(all);   // as after start-up: every row converted once
    if (!sink.lastError().isEmpty()) {
        std::fprintf(stderr, "jet_bench: %s\n", qPrintable(sink.lastError()));
        return false;
    }
    // The bytes one more row adds to the table: the row and its offset in the page.
    QString error;
    QByteArray rowBytes;
    if (!jet::encodeScoreRow(*jet::scoreRowFor(result(all.size() + 1)), &rowBytes, &error)) {
        std::fprintf(stderr, "jet_bench: %s\n", qPrintable(error));
        return false;
    }
    rowBytes.append(2, '\0');
    // Subject and baseline take turns in each round, so that both meet the same disk.
    const QString plain = dir.filePath("plain.dat");
    all.reserve(all.size() + size_t(rounds));
    std::vector<double> appendTimes, baselineTimes;
    for (int i = 0; i < rounds; ++i) {
        all.push_back(result(all.size() + 1));   // as the result store hands it over
        appendTimes.push_back(medianMs(1, [&] { sink.resultsAdded(all, all.size() - 1); }));
        baselineTimes.push_back(medianMs(1, [&] { writeAndSync(plain, rowBytes, O_APPEND); }));
    }
    const double append = median(appendTimes);
    const double appendBaseline = median(baselineTimes);
    const qint64 fileBytes = QFileInfo(path).size();

    // A rebuild by its steps, as --rebuild-db and the sink's whole writes do them.
    QByteArray bytes;
    const Round rebuild = medianRound(rounds, [&](StepClock &clock) {
        std::vector<jet::ScoreRow> scoreRows;
        for (const server::ResultRecord *r : server::countingResults(all, server::CountingResult::First))
            scoreRows.push_back(*jet::scoreRowFor(*r));
        clock.step();
        jet::buildScoreDatabase(scoreRows, "plumtea", &bytes, &error);
        clock.step();
        jet::replaceFileAtomically(path, bytes, &error);
        clock.step();
    });
    double stepsTotal = 0;
    for (double s : rebuild.steps)
        stepsTotal += s;
    const double fileBaseline = medianMs(rounds, [&] { writeAndSync(plain, bytes, O_TRUNC); });

    char goal[64];
    std::snprintf(goal, sizeof goal, "(%.1f x baseline; goal <= 2 x)", append / appendBaseline);
    std::printf("%d rows (+%d appended), %lld bytes, median of %d rounds\n", rows, rounds,
                fileBytes, rounds);
    printLine("append one result (sink)", append, goal);
    std::printf("  %-52s %9.2f ms baseline\n",
                qPrintable(QStringLiteral("append %1 bytes + fsync, plain file").arg(rowBytes.size())),
                appendBaseline);
    printLine("rebuild from all results, median round", rebuild.total);
    printLine("  convert the counting results to rows", rebuild.steps[0]);
    printLine("  build the file in memory", rebuild.steps[1]);
    printLine("  write, fsync, rename, fsync folder", rebuild.steps[2]);
    printLine("  remainder (freeing the rows, the clock)", rebuild.total - stepsTotal);
    printLine("write the same bytes + fsync, plain file", fileBaseline, "baseline");
    return true;
}

} // namespace

int main(int argc, char **argv) {
    const int rounds = argc > 1 ? std::max(1, std::atoi(argv[1])) : 11;
    std::vector<int> sizes;
    for (int i = 2; i < argc; ++i)
        sizes.push_back(std::atoi(argv[i]));
    if (sizes.empty())
        sizes = {1000, 10000, 20000, 50000};
    for (int rows : sizes)
        if (!measure(rows, rounds))
            return 1;
    return 0;
}
