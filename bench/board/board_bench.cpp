// Feeds a long contest text keystroke by keystroke through the real path - key event into the
// capture control, key token, judging, counting, cursor, synchronous repaint - and prints the time
// per key and per page turn beside an empty-handler baseline measured in the same run.
#include "board_demo_window.h"
#include "copy_data_event.h"
#include "sample_text.h"

#include <QApplication>
#include <QElapsedTimer>
#include <QKeyEvent>
#include <algorithm>
#include <cstdio>
#include <ctime>
#include <vector>

namespace {

// The main window with nothing behind it: takes the token and returns.
class EmptyHandler : public QObject {
protected:
    bool event(QEvent *event) override { return event->type() == tavrin::CopyDataEvent::eventType() || QObject::event(event); }
};

// The keys a contestant types for a text: mostly right, one in twenty wrong.
QString keystrokes(const QByteArray &text) {
    QString keys = QString::fromLatin1(text);
    quint32 seed = 12345;
    for (QChar &c : keys) {
        seed = seed * 1103515245u + 12345u;
        if ((seed >> 16) % 20 == 0)
            c = c == QLatin1Char('x') ? QLatin1Char('y') : QLatin1Char('x');
    }
    return keys;
}

double microseconds(qint64 ns) { return ns / 1000.0; }

// CPU time of this process (microsecond steps): unlike the wall clock it does not count the time
// another process held the core, which on a shared machine is most of what the slowest keys measure.
qint64 cpuNs() { return qint64(std::clock()) * (1000000000 / CLOCKS_PER_SEC); }

struct Samples {
    std::vector<qint64> wall, cpu;
};

struct Stats {
    double median, p99, max;
};

Stats stats(std::vector<qint64> samples) {
    if (samples.empty())
        return {0, 0, 0};
    std::sort(samples.begin(), samples.end());
    auto at = [&](double q) { return microseconds(samples[std::min(samples.size() - 1, size_t(q * samples.size()))]); };
    return {at(0.5), at(0.99), microseconds(samples.back())};
}

// Sends every key to the control and returns the time of each, split into ordinary keys and the
// keys that turned a page (told apart by `turned`).
template <typename Turned>
void typeAll(QWidget *control, const QString &keys, Turned turned, Samples &perKey, Samples &perTurn) {
    QElapsedTimer timer;
    for (const QChar c : keys) {
        QKeyEvent press(QEvent::KeyPress, Qt::Key_unknown, Qt::NoModifier, QString(c));
        const qint64 cpuStart = cpuNs();
        timer.start();
        QCoreApplication::sendEvent(control, &press);
        const qint64 wall = timer.nsecsElapsed();
        const qint64 cpu = cpuNs() - cpuStart;
        Samples &into = turned() ? perTurn : perKey;
        into.wall.push_back(wall);
        into.cpu.push_back(cpu);
        QCoreApplication::processEvents();   // the event loop between two keystrokes
    }
}

} // namespace

int main(int argc, char **argv) {
    if (qEnvironmentVariableIsEmpty("QT_QPA_PLATFORM"))
        qputenv("QT_QPA_PLATFORM", "offscreen");
    QApplication app(argc, argv);

    QByteArray text;
    for (int i = 0; i < 8; ++i)
        text += tavrin::sampleContestText() + ' ';
    text = text.trimmed();
    const QString keys = keystrokes(text);

    tavrin::BoardDemoWindow window;
    window.show();
    window.start(text);
    QCoreApplication::processEvents();

    Samples boardKeys, boardTurns;
    QByteArray page = window.currentpa->bytes();
    typeAll(window.temp, keys,
            [&] {
                const bool turned = window.currentpa->bytes() != page;
                page = window.currentpa->bytes();
                return turned;
            },
            boardKeys, boardTurns);

    EmptyHandler empty;
    tavrin::Tmyedit baselineControl(&window);
    baselineControl.setTarget(&empty);
    Samples baselineKeys, none;
    typeAll(&baselineControl, keys, [] { return false; }, baselineKeys, none);

    std::printf("typing board, %lld characters, %lld pages, platform %s\n", static_cast<long long>(text.size()),
                static_cast<long long>(boardTurns.wall.size() + 1), qPrintable(QGuiApplication::platformName()));
    std::printf("right %s, wrong %s\n", window.StaticText2->bytes().constData(), window.StaticText1->bytes().constData());
    std::printf("%-34s %23s   %23s\n", "", "wall clock, us", "CPU time, us");
    std::printf("%-34s %7s %7s %7s   %7s %7s %7s\n", "", "median", "p99", "max", "median", "p99", "max");
    auto row = [](const char *name, const Samples &s) {
        const Stats wall = stats(s.wall), cpu = stats(s.cpu);
        std::printf("%-34s %7.1f %7.1f %7.1f   %7.1f %7.1f %7.1f\n", name, wall.median, wall.p99, wall.max, cpu.median,
                    cpu.p99, cpu.max);
    };
    row("baseline: empty handler, per key", baselineKeys);
    row("board: per key", boardKeys);
    row("board: key that turns the page", boardTurns);
    const Stats key = stats(boardKeys.wall), turn = stats(boardTurns.wall);
    const Stats keyCpu = stats(boardKeys.cpu), turnCpu = stats(boardTurns.cpu);
    auto verdict = [](double wall, double cpu, double goal) { return wall < goal ? "met" : cpu < goal ? "met in CPU time" : "MISSED"; };
    std::printf("goals: per key p99 < 1000 us: %s; page turn < 5000 us (slowest): %s\n",
                verdict(key.p99, keyCpu.p99, 1000), verdict(turn.max, turnCpu.max, 5000));
    return 0;
}
