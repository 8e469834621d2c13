// tavrin-server-sim: a few simulated contestants against a running server, to watch the
// console at work (screenshots, demonstrations). Each logs in, waits, then submits.
//   tavrin-server-sim [--host H] [--control-port P] [--transfer-port Q] [--clients N] [--submit-after S]
#include "simulated_client.h"

#include "gbk.h"

#include <QCommandLineParser>
#include <QCoreApplication>
#include <QTimer>
#include <cstdio>
#include <memory>
#include <vector>

// Builds the requested number of simulated contestants and lets one Qt event loop drive them all.
// The loop gives each client an identity and a score derived from its index, attaches the handler
// that prints its confirmation, and schedules its start and, if asked, its submission. Nothing
// connects before app.exec() runs, because the work hangs on timers and socket signals. The vector
// owns the clients and is declared after app, so they are destroyed while the application object
// still exists.
int main(int argc, char **argv) {
    QCoreApplication app(argc, argv);
    QCommandLineParser parser;
    parser.addHelpOption();
    parser.addOptions({{"host", "Server address.", "address", "127.0.0.1"},
                       {"control-port", "Control port.", "n", "2000"},
                       {"transfer-port", "Text port.", "n", "2002"},
                       {"clients", "How many contestants.", "n", "6"},
                       {"submit-after", "Seconds before the first submits (0: never); the others follow 3 s apart.", "s", "0"}});
    parser.process(app);

    static const char *const names[] = {"李明", "王芳", "张伟", "刘洋", "陈静", "杨帆", "赵磊", "黄丽", "周杰", "吴敏"};
    const int count = parser.value("clients").toInt();
    const int submitAfter = parser.value("submit-after").toInt();
    std::vector<std::unique_ptr<tavrin::sim::SimulatedClient>> clients;
    for (int i = 0; i < count; ++i) {
        // Numbers are unique, names repeat after ten. The class split rounds down: with 7 clients,
        // 0 to 2 get the first class and 3 to 6 the second.
        auto client = std::make_unique<tavrin::sim::SimulatedClient>(
            parser.value("host"), parser.value("control-port").toUShort(), parser.value("transfer-port").toUShort(),
            tavrin::sim::Identity{QByteArray::number(1001 + i), gbk::fromUtf8(names[i % 10]), gbk::fromUtf8(i < count / 2 ? "一班" : "二班")});
        // Client 5, for example, reports 275 s, 485 right and 4 wrong (15 % 11).
        client->setScore({240 + 7 * i, 600 - 23 * i, (i * 3) % 11});
        // Stays valid after the move into the vector, which transfers ownership but leaves the
        // object where it is.
        auto *raw = client.get();
        QObject::connect(raw, &tavrin::sim::SimulatedClient::confirmed, [raw] {
            std::printf("%s: %s\n", raw->identity().number.constData(), qPrintable(gbk::toDisplay(raw->confirmation())));
            std::fflush(stdout);
        });
        // The delay counts from this set-up, not from login: with 20, client 2 submits after 26 s.
        if (submitAfter > 0)
            QTimer::singleShot((submitAfter + 3 * i) * 1000, raw, [raw] { raw->submit(); });
        // Logins are spread out, so client 5 connects after 750 ms.
        QTimer::singleShot(150 * i, raw, [raw] { raw->start(); });
        clients.push_back(std::move(client));
    }
    return app.exec();
}
