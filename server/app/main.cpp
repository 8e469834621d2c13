// tavrin-server: the teacher's console, or the same engine without a window (--headless).
#include "console_window.h"
#include "descriptor_limit.h"
#include "quit_on_signal.h"
#include "server_options.h"
#include "server_startup.h"
#ifdef TAVRIN_SERVER_HAS_JET
#include "score_database_sink.h"
#endif

#include <QApplication>
#include <QDateTime>
#include <QMessageBox>
#include <cstdio>
#include <memory>

using namespace tavrin::server;

namespace {

void printLine(FILE *stream, const QString &line) {
    std::fputs(line.toLocal8Bit().constData(), stream);
    std::fputc('\n', stream);
    std::fflush(stream);
}

int runHeadless(QCoreApplication &app, ContestEngine &engine) {
    QObject::connect(&engine, &ContestEngine::event, [](const QString &line) {
        printLine(stdout, QDateTime::currentDateTime().toString(QStringLiteral("HH:mm:ss ")) + line);
    });
    quitOnTerminationSignals(&app);
    QString error;
    if (!engine.start(&error)) {
        printLine(stderr, error);
        return 1;
    }
    // Scripts and tests read the ports from this line.
    printLine(stdout, QStringLiteral("listening control=%1 transfer=%2").arg(engine.controlPort()).arg(engine.transferPort()));
    return app.exec();
}

// The score database from the journal; unlike the sink at run time, a failure here is the
// command's failure.
int rebuildDatabase(ContestEngine &engine) {
    QString error;
    if (engine.loadResults(&error)) {
#ifdef TAVRIN_SERVER_HAS_JET
        if (tavrin::jet::rebuildScoreDatabase(QCoreApplication::applicationDirPath(), engine.results().all(), &error))
            return 0;
#else
        error = QStringLiteral("this build has no score database writer");
#endif
    }
    printLine(stderr, error);
    return 1;
}

int runConsole(ContestEngine &engine) {
    quitOnTerminationSignals(&engine);
    ConsoleWindow window(engine);
    window.show();
    QString error;
    if (!engine.start(&error)) {
        QMessageBox::critical(&window, QStringLiteral("Tavrin 比赛服务器"), error);
        return 1;
    }
    return QApplication::exec();
}

} // namespace

int main(int argc, char **argv) {
    raiseDescriptorLimit();
    QStringList arguments;
    for (int i = 0; i < argc; ++i)
        arguments << QString::fromLocal8Bit(argv[i]);
    QString message;
    int exitCode = 0;
    const std::optional<ServerOptions> options = parseServerOptions(arguments, &message, &exitCode);
    if (!options) {
        printLine(exitCode == 0 ? stdout : stderr, message);
        return exitCode;
    }
    const bool windowless = options->headless || options->rebuildDatabase;
    std::unique_ptr<QCoreApplication> app =
        windowless ? std::make_unique<QCoreApplication>(argc, argv) : std::make_unique<QApplication>(argc, argv);

    QString error;
    const std::optional<StartupConfig> config = configFromOptions(*options, &error);
    if (!config) {
        printLine(stderr, error);
        return 1;
    }
    // Without the sinks: making them clears leftover temporary files, and a server running
    // meanwhile may be writing one.
    if (options->rebuildDatabase) {
        ContestEngine engine(config->setup, config->settings);
        return rebuildDatabase(engine);
    }
    const auto sinks = makeResultSinks();
    ContestEngine engine(config->setup, config->settings);
    for (const auto &sink : sinks)
        engine.addSink(sink.get());
    return options->headless ? runHeadless(*app, engine) : runConsole(engine);
}
