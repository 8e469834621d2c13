// Time to append one result and replace the score database of 10,000 rows, against the
// time to put the same bytes in place by a plain file copy, both measured in this run.
// Usage: jet_bench [rows] [rounds]
#include "atomic_file.h"
#include "gbk.h"
#include "score_database.h"
#include "score_database_sink.h"

#include <QDir>
#include <QElapsedTimer>
#include <QFile>
#include <QFileInfo>
#include <QTemporaryDir>

#include <algorithm>
#include <cstdio>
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

// Median milliseconds of `rounds` runs of `work`.
double medianMs(int rounds, const std::function<void(int)> &work) {
    std::vector<double> times;
    for (int i = 0; i < rounds; ++i) {
        QElapsedTimer timer;
        timer.start();
        work(i);
        times.push_back(double(timer.nsecsElapsed()) / 1e6);
    }
    std::sort(times.begin(), times.end());
    return times[times.size() / 2];
}

} // namespace

int main(int argc, char **argv) {
    const int rows = argc > 1 ? std::atoi(argv[1]) : 10000;
    const int rounds = argc > 2 ? std::atoi(argv[2]) : 21;
    QTemporaryDir dir;
    const QString path = dir.filePath("pelund.dcd");
    std::vector<server::ResultRecord> all;
    for (int i = 1; i <= rows; ++i)
        all.push_back(result(quint64(i)));

    jet::ScoreDatabaseSink sink(dir.path());
    sink.resultsChanged(all);   // as after start-up: every row converted once
    if (!sink.lastError().isEmpty()) {
        std::fprintf(stderr, "jet_bench: %s\n", qPrintable(sink.lastError()));
        return 1;
    }
    const double append = medianMs(rounds, [&](int) {
        all.push_back(result(all.size() + 1));
        sink.resultsChanged(all);
    });
    const qint64 fileBytes = QFileInfo(path).size();

    QString error;
    const double rebuild = medianMs(rounds, [&](int) { jet::rebuildScoreDatabase(dir.path(), all, server::CountingResult::First, &error); });

    std::vector<jet::ScoreRow> scoreRows;
    for (const auto &r : all)
        scoreRows.push_back(*jet::scoreRowFor(r));
    QByteArray bytes;
    const double build = medianMs(rounds, [&](int) {
        jet::buildScoreDatabase(scoreRows, "plumtea", &bytes, &error);
    });
    const double replace = medianMs(rounds, [&](int) {
        jet::replaceFileAtomically(path, bytes, &error);
    });

    // Baseline: the same bytes put in place by copying the finished file.
    const QString source = dir.filePath("source.dcd");
    jet::replaceFileAtomically(source, bytes, &error);
    const QString copy = dir.filePath("copy.dcd");
    const double plainCopy = medianMs(rounds, [&](int) {
        QFile::remove(copy);
        QFile::copy(source, copy);
    });
    const double copySynced = medianMs(rounds, [&](int) {
        QFile::remove(copy);
        QFile::copy(source, copy);
        QFile f(copy);
        if (f.open(QIODevice::ReadWrite))
            fsync(f.handle());
    });

    std::printf("score database, %d rows then one more per round, %lld bytes, median of %d\n",
                rows, fileBytes, rounds);
    std::printf("  %-48s %8.2f ms   (goal < 50 ms)\n", "append a result and replace (sink)", append);
    std::printf("  %-48s %8.2f ms\n", "rebuild from all results (--rebuild-db)", rebuild);
    std::printf("  %-48s %8.2f ms\n", "  of which: build the file in memory", build);
    std::printf("  %-48s %8.2f ms\n", "  of which: write, fsync, rename", replace);
    std::printf("  %-48s %8.2f ms   baseline\n", "plain file copy of the same bytes", plainCopy);
    std::printf("  %-48s %8.2f ms   baseline\n", "plain file copy + fsync", copySynced);
    return 0;
}
