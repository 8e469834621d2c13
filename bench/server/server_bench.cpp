// Many clients log in, download a 3,000-character text and submit in the same instant; every
// result must be journaled exactly once. Prints confirmation latency and the server's peak
// memory for the full run beside a one-client baseline from the same invocation.
//   server_bench [clients=500]
#include "result_journal.h"
#include "simulator/simulated_client.h"

#include <QCoreApplication>
#include <QElapsedTimer>
#include <QFile>
#include <QProcess>
#include <QRegularExpression>
#include <QSet>
#include <QTemporaryDir>
#include <QTimer>

#include <algorithm>
#include <cstdio>
#include <memory>
#include <vector>

namespace {

struct RunFigures {
    int clients = 0;
    int confirmed = 0;
    int journaledOnce = 0;    // distinct numbers with exactly one journal line
    int journalLines = 0;
    double loginAndDownloadMs = 0;
    double p50Ms = 0, p99Ms = 0, maxMs = 0;
    long peakKiB = 0;
    bool ok = false;
};

void waitUntil(const std::function<bool()> &done, int timeoutMs) {
    QElapsedTimer timer;
    timer.start();
    while (!done() && timer.elapsed() < timeoutMs)
        QCoreApplication::processEvents(QEventLoop::AllEvents, 5);
}

long peakMemoryKiB(qint64 pid) {
    QFile status(QStringLiteral("/proc/%1/status").arg(pid));
    if (!status.open(QIODevice::ReadOnly))
        return -1;
    for (const QByteArray &line : status.readAll().split('\n'))
        if (line.startsWith("VmHWM:"))
            return line.mid(6).trimmed().split(' ').value(0).toLong();
    return -1;
}

QByteArray benchText() {
    QByteArray text;
    const QByteArray words = "Practice makes typing steady and accurate. ";
    while (text.size() < 3000)
        text += words;
    return text.left(3000);
}

double percentile(std::vector<double> sorted, double p) {
    if (sorted.empty())
        return 0;
    std::sort(sorted.begin(), sorted.end());
    const size_t index = std::min(sorted.size() - 1, static_cast<size_t>(p * (sorted.size() - 1) + 0.5));
    return sorted[index];
}

RunFigures run(int clientCount) {
    RunFigures figures;
    figures.clients = clientCount;
    QTemporaryDir dir;
    QFile textFile(dir.filePath("text.txt"));
    textFile.open(QIODevice::WriteOnly);
    textFile.write(benchText());
    textFile.close();
    const QString journalPath = dir.filePath("results.journal");

    QProcess server;
    server.setProcessChannelMode(QProcess::SeparateChannels);
    server.start(TAVRIN_SERVER_BINARY, {"--headless", "--listen", "127.0.0.1", "--control-port", "0", "--transfer-port",
                                        "0", "--text", textFile.fileName(), "--journal", journalPath});
    if (!server.waitForStarted(5000))
        return figures;
    QByteArray output;
    QRegularExpressionMatch ports;
    waitUntil([&] {
        output += server.readAllStandardOutput();
        ports = QRegularExpression("listening control=(\\d+) transfer=(\\d+)").match(QString::fromLocal8Bit(output));
        return ports.hasMatch();
    }, 10000);
    if (!ports.hasMatch())
        return figures;
    // The log is not measured; reading it keeps the pipe from filling up.
    QObject::connect(&server, &QProcess::readyReadStandardOutput, [&] { server.readAllStandardOutput(); });

    std::vector<std::unique_ptr<tavrin::sim::SimulatedClient>> clients;
    for (int i = 0; i < clientCount; ++i) {
        auto client = std::make_unique<tavrin::sim::SimulatedClient>(
            "127.0.0.1", ports.captured(1).toUShort(), ports.captured(2).toUShort(),
            tavrin::sim::Identity{"B" + QByteArray::number(10000 + i), "Name" + QByteArray::number(i), "7"});
        client->setScore({300, 1000 + i, i % 13});
        clients.push_back(std::move(client));
    }
    QElapsedTimer login;
    login.start();
    // Connections go out in small waves, as a classroom's machines would, not as one SYN flood.
    for (size_t i = 0; i < clients.size(); ++i) {
        clients[i]->start();
        if (i % 25 == 24)
            waitUntil([] { return false; }, 5);
    }
    const auto readyCount = [&] {
        return std::count_if(clients.begin(), clients.end(), [](const auto &c) { return c->isReady(); });
    };
    waitUntil([&] { return readyCount() == clientCount; }, 60000);
    figures.loginAndDownloadMs = login.nsecsElapsed() / 1e6;

    for (auto &client : clients) // the same instant for all of them
        client->submit();
    const auto confirmedCount = [&] {
        return std::count_if(clients.begin(), clients.end(), [](const auto &c) { return !c->confirmation().isEmpty(); });
    };
    waitUntil([&] { return confirmedCount() == clientCount; }, 30000);
    figures.confirmed = static_cast<int>(confirmedCount());
    std::vector<double> latencies;
    for (const auto &client : clients)
        if (client->confirmationLatencyNs() >= 0)
            latencies.push_back(client->confirmationLatencyNs() / 1e6);
    figures.p50Ms = percentile(latencies, 0.50);
    figures.p99Ms = percentile(latencies, 0.99);
    figures.maxMs = latencies.empty() ? 0 : *std::max_element(latencies.begin(), latencies.end());
    figures.peakKiB = peakMemoryKiB(server.processId());
    server.terminate();
    server.waitForFinished(5000);

    QString error;
    const auto journal = tavrin::server::ResultJournal(journalPath).load(&error);
    if (journal) {
        figures.journalLines = static_cast<int>(journal->records.size());
        QHash<QByteArray, int> lines;
        for (const auto &record : journal->records)
            ++lines[record.number];
        for (const auto &client : clients)
            figures.journaledOnce += lines.value(client->identity().number) == 1;
    }
    figures.ok = figures.confirmed == clientCount && figures.journaledOnce == clientCount &&
                 figures.journalLines == clientCount;
    return figures;
}

} // namespace

int main(int argc, char **argv) {
    QCoreApplication app(argc, argv);
    const int clients = argc > 1 ? std::max(1, std::atoi(argv[1])) : 500;
    const RunFigures baseline = run(1);
    const RunFigures full = run(clients);

    std::printf("tavrin-server: %d clients log in, download 3,000 characters, submit at once\n\n", clients);
    std::printf("%-36s %14s %14s\n", "", "baseline", "full run");
    std::printf("%-36s %14d %14d\n", "clients", baseline.clients, full.clients);
    std::printf("%-36s %14.1f %14.1f\n", "login + download, all ready (ms)", baseline.loginAndDownloadMs, full.loginAndDownloadMs);
    std::printf("%-36s %14d %14d\n", "confirmations received", baseline.confirmed, full.confirmed);
    std::printf("%-36s %14d %14d\n", "journal lines", baseline.journalLines, full.journalLines);
    std::printf("%-36s %14d %14d\n", "results journaled exactly once", baseline.journaledOnce, full.journaledOnce);
    std::printf("%-36s %14.1f %14.1f\n", "confirmation latency p50 (ms)", baseline.p50Ms, full.p50Ms);
    std::printf("%-36s %14.1f %14.1f\n", "confirmation latency p99 (ms)", baseline.p99Ms, full.p99Ms);
    std::printf("%-36s %14.1f %14.1f\n", "confirmation latency max (ms)", baseline.maxMs, full.maxMs);
    std::printf("%-36s %14ld %14ld\n", "server peak memory (KiB, VmHWM)", baseline.peakKiB, full.peakKiB);
    const bool goal = full.ok && full.p99Ms <= 1000;
    std::printf("\ngoal (every result journaled once, p99 <= 1000 ms): %s\n", goal ? "met" : "NOT met");
    return goal && baseline.ok ? 0 : 1;
}
