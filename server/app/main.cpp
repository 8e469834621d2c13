// tavrin-server: the teacher's console, or the same engine without a window (--headless).
#include "console_window.h"
#include "descriptor_limit.h"
#include "quit_on_signal.h"
#include "server_options.h"
#include "server_startup.h"
#ifdef TAVRIN_SERVER_HAS_JET
#include "score_database_sink.h"
#endif

#include "gbk.h"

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

// Archives the contest found at start (--new-contest): one kept from before, or results of a
// journal without one; a contest that has just begun holds nothing to archive. False with the reason.
bool beginNewContestIfAsked(const ServerOptions &options, ContestEngine &engine, QString *error) {
    if (!options.newContest || (!engine.reopened() && engine.results().all().empty()))
        return true;
    return engine.startNewContest(error).has_value();
}

int runHeadless(QCoreApplication &app, ContestEngine &engine, const ServerOptions &options) {
    QObject::connect(&engine, &ContestEngine::event, [](const QString &line) {
        printLine(stdout, QDateTime::currentDateTime().toString(QStringLiteral("HH:mm:ss ")) + line);
    });
    quitOnTerminationSignals(&app);
    QString error;
    if (!engine.start(&error) || !beginNewContestIfAsked(options, engine, &error)) {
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
        if (tavrin::jet::rebuildScoreDatabase(QCoreApplication::applicationDirPath(), engine.results().all(),
                                              engine.settings().counting, &error))
            return 0;
#else
        error = QStringLiteral("this build has no score database writer");
#endif
    }
    printLine(stderr, error);
    return 1;
}

QString outcomeWords(const ImportOutcome &o) {
    switch (o.kind) {
    case ImportOutcome::Kind::Imported: return QStringLiteral("imported as result %1").arg(o.record.sequence);
    case ImportOutcome::Kind::AlreadyPresent:
        return QStringLiteral("already present as result %1").arg(o.record.sequence) +
               (o.archive.isEmpty() ? QString() : QStringLiteral(" of the archived contest ") + o.archive);
    case ImportOutcome::Kind::Unreadable: return QStringLiteral("unreadable");
    case ImportOutcome::Kind::NotSaved: return QStringLiteral("not saved, the journal cannot be written");
    case ImportOutcome::Kind::FileUnreadable: return QStringLiteral("cannot be read");
    case ImportOutcome::Kind::NoRecords: return QStringLiteral("holds no record");
    }
    return {};
}

QString importLine(const ImportOutcome &o) {
    using Kind = ImportOutcome::Kind;
    QString line = o.file + (o.key.isEmpty() ? QString() : QLatin1Char(' ') + QString::fromLatin1(o.key)) +
                   QStringLiteral(": ") + outcomeWords(o);
    if (o.kind == Kind::Imported || o.kind == Kind::AlreadyPresent || o.kind == Kind::NotSaved)
        line += QStringLiteral(" (%1 %2: %3 right, %4 wrong, %5 s)")
                    .arg(gbk::toDisplay(o.record.number), gbk::toDisplay(o.record.name))
                    .arg(o.record.right)
                    .arg(o.record.wrong)
                    .arg(o.record.secondsUsed);
    if (o.kind == Kind::Unreadable || o.kind == Kind::NotSaved) // the others say it all
        line += QStringLiteral(" [%1]").arg(o.reason);
    return line;
}

// One line per record. Fails (status 1) when a file cannot be read or a result not journaled;
// a record already present or unreadable is an answer, not a failure.
int importRecords(ContestEngine &engine, const QStringList &files) {
    QString error;
    if (!engine.loadResults(&error)) {
        printLine(stderr, error);
        return 1;
    }
    bool failed = false;
    for (const ImportOutcome &outcome : engine.importLocalRecords(files)) {
        printLine(stdout, importLine(outcome));
        failed |= outcome.kind == ImportOutcome::Kind::FileUnreadable || outcome.kind == ImportOutcome::Kind::NotSaved;
    }
    return failed ? 1 : 0;
}

int runConsole(ContestEngine &engine, const ServerOptions &options) {
    quitOnTerminationSignals(&engine);
    ConsoleWindow window(engine);
    window.show();
    QString error;
    if (!engine.start(&error)) {
        QMessageBox::critical(&window, QStringLiteral("Tavrin 比赛服务器"), error);
        return 1;
    }
    if (!beginNewContestIfAsked(options, engine, &error))
        QMessageBox::warning(&window, QStringLiteral("新比赛"), error);
    return QApplication::exec();
}

} // namespace

int main(int argc, char **argv) {
    tavrin::listening::raiseDescriptorLimit();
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
    const bool windowless = options->headless || options->rebuildDatabase || options->importRecords;
    std::unique_ptr<QCoreApplication> app =
        windowless ? std::make_unique<QCoreApplication>(argc, argv) : std::make_unique<QApplication>(argc, argv);

    QString error;
    std::optional<StartupConfig> config = configFromOptions(*options, &error);
    if (!config) {
        printLine(stderr, error);
        return 1;
    }
    if (options->rebuildDatabase) { // reads the journal only, also while a server runs
        ContestEngine engine(config->setup, config->settings);
        return rebuildDatabase(engine);
    }
    // The sinks are made once the journal is this process's: making them clears leftover
    // temporary files, which another server on the same folder could be writing. Declared
    // first, they outlive the engine, whose last flush still reaches them.
    std::vector<std::unique_ptr<ResultSink>> sinks;
    ContestEngine engine(config->setup, config->settings);
    if (!engine.claimJournal(&error) || !setAsideDamagedKeptContest(*config, &error)) {
        if (windowless)
            printLine(stderr, error);
        else
            QMessageBox::critical(nullptr, QStringLiteral("Tavrin 比赛服务器"), error);
        return 1;
    }
    if (config->kept)
        engine.reopen(*config->kept);
    engine.setStartNotes(config->notes);
    sinks = makeResultSinks(engine);
    for (const auto &sink : sinks)
        engine.addSink(sink.get());
    if (options->importRecords)
        return importRecords(engine, options->recordFiles);
    return options->headless ? runHeadless(*app, engine, *options) : runConsole(engine, *options);
}
