// Many clients log in, download a 3,000-character text and submit in the same instant; every
// result must be journaled exactly once. Prints confirmation latency and the server's peak
// memory for the full run beside a one-client baseline from the same invocation.
//   server_bench [clients=500]
// With a descriptor limit the server runs with that soft and hard RLIMIT_NOFILE, so it cannot
// hold every client at once: the ones it cannot take wait in the kernel's queue. Each client
// types for a few seconds once it is ready, then submits and leaves, making room for the next;
// every result must still be confirmed. The baseline is the same run without the limit.
//   server_bench CLIENTS DESCRIPTOR_LIMIT        e.g. server_bench 1200 1024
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
#include <sys/resource.h>
#include <unistd.h>
#include <vector>

namespace {

// How long a contestant of a descriptor-limited run types before submitting.
constexpr int kTypingMs = 3000;

struct RunOptions {
    int clients = 0;
    rlim_t descriptorLimit = 0; // 0: the server's own limits
};

struct RunFigures {
    int clients = 0;
    rlim_t descriptorLimit = 0;
    int confirmed = 0;
    int journaledOnce = 0;    // distinct numbers with exactly one journal line
    int journalLines = 0;
    double loginAndDownloadMs = 0;
    double p50Ms = 0, p99Ms = 0, maxMs = 0;
    long peakKiB = 0;
    double allConfirmedMs = 0;  // from the first connection to the last confirmation
    double serverCpuS = 0;      // user + system time the server used in the whole run
    int acceptPauses = 0;       // times the server said it stopped accepting for a moment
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

double cpuSeconds(qint64 pid) {
    QFile stat(QStringLiteral("/proc/%1/stat").arg(pid));
    if (!stat.open(QIODevice::ReadOnly))
        return -1;
    const QByteArray text = stat.readAll();
    // Fields after the command name, which may hold spaces; utime and stime are the 14th and 15th.
    const QList<QByteArray> fields = text.mid(text.lastIndexOf(')') + 2).split(' ');
    return (fields.value(11).toLongLong() + fields.value(12).toLongLong()) / double(::sysconf(_SC_CLK_TCK));
}

double percentile(std::vector<double> sorted, double p) {
    if (sorted.empty())
        return 0;
    std::sort(sorted.begin(), sorted.end());
    const size_t index = std::min(sorted.size() - 1, static_cast<size_t>(p * (sorted.size() - 1) + 0.5));
    return sorted[index];
}

RunFigures run(const RunOptions &options) {
    const int clientCount = options.clients;
    RunFigures figures;
    figures.clients = clientCount;
    figures.descriptorLimit = options.descriptorLimit;
    QTemporaryDir dir;
    QFile textFile(dir.filePath("text.txt"));
    textFile.open(QIODevice::WriteOnly);
    textFile.write(benchText());
    textFile.close();
    const QString journalPath = dir.filePath("results.journal");

    QProcess server;
    server.setProcessChannelMode(QProcess::SeparateChannels);
    if (options.descriptorLimit > 0) {
        server.setChildProcessModifier([limit = options.descriptorLimit] {
            const rlimit both{limit, limit};
            ::setrlimit(RLIMIT_NOFILE, &both);
        });
    }
    // A copy of the program in the temporary folder: the server keeps pelund.dcd beside itself,
    // and that must not land in the shared build folder.
    const QString serverCopy = dir.filePath("tavrin-server");
    if (!QFile::copy(TAVRIN_SERVER_BINARY, serverCopy))
        return figures;
    server.start(serverCopy, {"--headless", "--listen", "127.0.0.1", "--control-port", "0", "--transfer-port",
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
    // Only the pauses are counted; reading the log keeps the pipe from filling up.
    const QByteArray pauseLine = QStringLiteral("暂时无法接受新连接").toUtf8();
    QObject::connect(&server, &QProcess::readyReadStandardOutput,
                     [&] { figures.acceptPauses += server.readAllStandardOutput().count(pauseLine); });

    std::vector<std::unique_ptr<tavrin::sim::SimulatedClient>> clients;
    for (int i = 0; i < clientCount; ++i) {
        auto client = std::make_unique<tavrin::sim::SimulatedClient>(
            "127.0.0.1", ports.captured(1).toUShort(), ports.captured(2).toUShort(),
            tavrin::sim::Identity{"B" + QByteArray::number(10000 + i), "Name" + QByteArray::number(i), "7"});
        client->setScore({300, 1000 + i, i % 13});
        if (options.descriptorLimit > 0) {
            auto *raw = client.get();
            QObject::connect(raw, &tavrin::sim::SimulatedClient::ready, raw,
                             [raw] { QTimer::singleShot(kTypingMs, raw, [raw] { raw->submit(); }); });
        }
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
    const auto confirmedCount = [&] {
        return std::count_if(clients.begin(), clients.end(), [](const auto &c) { return !c->confirmation().isEmpty(); });
    };
    if (options.descriptorLimit > 0) {
        waitUntil([&] { return confirmedCount() == clientCount; }, 120000);
        figures.loginAndDownloadMs = 0; // not measured: logins and submissions overlap
    } else {
        waitUntil([&] { return readyCount() == clientCount; }, 60000);
        figures.loginAndDownloadMs = login.nsecsElapsed() / 1e6;
        for (auto &client : clients) // the same instant for all of them
            client->submit();
        waitUntil([&] { return confirmedCount() == clientCount; }, 30000);
    }
    figures.allConfirmedMs = login.nsecsElapsed() / 1e6;
    figures.confirmed = static_cast<int>(confirmedCount());
    std::vector<double> latencies;
    for (const auto &client : clients)
        if (client->confirmationLatencyNs() >= 0)
            latencies.push_back(client->confirmationLatencyNs() / 1e6);
    figures.p50Ms = percentile(latencies, 0.50);
    figures.p99Ms = percentile(latencies, 0.99);
    figures.maxMs = latencies.empty() ? 0 : *std::max_element(latencies.begin(), latencies.end());
    figures.peakKiB = peakMemoryKiB(server.processId());
    figures.serverCpuS = cpuSeconds(server.processId());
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

void printSameInstant(const RunFigures &baseline, const RunFigures &full) {
    std::printf("tavrin-server: %d clients log in, download 3,000 characters, submit at once\n\n", full.clients);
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
}

void printDescriptorLimited(const RunFigures &baseline, const RunFigures &limited) {
    std::printf("tavrin-server: %d clients log in, download 3,000 characters, type %d s, submit and leave;\n"
                "the limited server may hold %llu descriptors (soft and hard)\n\n",
                limited.clients, kTypingMs / 1000, static_cast<unsigned long long>(limited.descriptorLimit));
    std::printf("%-36s %14s %14s\n", "", "no limit", "limited");
    std::printf("%-36s %14d %14d\n", "clients", baseline.clients, limited.clients);
    std::printf("%-36s %14d %14d\n", "confirmations received", baseline.confirmed, limited.confirmed);
    std::printf("%-36s %14d %14d\n", "results journaled exactly once", baseline.journaledOnce, limited.journaledOnce);
    std::printf("%-36s %14.1f %14.1f\n", "all confirmed after (ms)", baseline.allConfirmedMs, limited.allConfirmedMs);
    std::printf("%-36s %14.1f %14.1f\n", "confirmation latency p99 (ms)", baseline.p99Ms, limited.p99Ms);
    std::printf("%-36s %14.2f %14.2f\n", "server CPU, user + system (s)", baseline.serverCpuS, limited.serverCpuS);
    std::printf("%-36s %14d %14d\n", "accept pauses logged", baseline.acceptPauses, limited.acceptPauses);
}

} // namespace

int main(int argc, char **argv) {
    QCoreApplication app(argc, argv);
    const int clients = argc > 1 ? std::max(1, std::atoi(argv[1])) : 500;
    const rlim_t descriptorLimit = argc > 2 ? static_cast<rlim_t>(std::max(0, std::atoi(argv[2]))) : 0;
    // Every simulated client holds two connections in this process.
    rlimit own{};
    if (::getrlimit(RLIMIT_NOFILE, &own) == 0 && own.rlim_cur < own.rlim_max) {
        own.rlim_cur = own.rlim_max;
        ::setrlimit(RLIMIT_NOFILE, &own);
    }

    if (descriptorLimit > 0) {
        const RunFigures baseline = run({clients, 0});
        const RunFigures limited = run({clients, descriptorLimit});
        printDescriptorLimited(baseline, limited);
        std::printf("\ngoal (every result confirmed and journaled once, also when limited): %s\n",
                    baseline.ok && limited.ok ? "met" : "NOT met");
        return baseline.ok && limited.ok ? 0 : 1;
    }
    const RunFigures baseline = run({1, 0});
    const RunFigures full = run({clients, 0});
    printSameInstant(baseline, full);
    // The confirmation's latency has a goal up to a large school's 2,000 clients; beyond, none is lost.
    const bool latencyGoal = clients <= 2000;
    const bool goal = full.ok && (!latencyGoal || full.p99Ms <= 1000);
    std::printf("\ngoal (every result journaled once%s): %s\n", latencyGoal ? ", p99 <= 1000 ms" : "",
                goal ? "met" : "NOT met");
    return goal && baseline.ok ? 0 : 1;
}
