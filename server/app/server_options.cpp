/*
 * Turns the command line into ServerOptions by way of three tables: switches, numbers and texts. A
 * table row pairs an option's name and help with a pointer to the member it fills, so the same
 * rows register the options with the parser and later store their values. parseServerOptions deals
 * with parse errors and help first, then notes which options were named, then fills the members.
 * Whatever stops it leaves a message to print and returns nullopt.
 */
#include "server_options.h"

#include <QCommandLineParser>

namespace tavrin::server {
namespace {

struct Flag {
    const char *name;
    const char *help;
    // A pointer to member, applied to the options being filled as options.*f.field.
    bool ServerOptions::*field;
};

// Switches without a value: one line each.
const Flag kFlags[] = {
    {"headless", "Run without a window; the log goes to standard output.", &ServerOptions::headless},
    {"rebuild-db", "Write pelund.dcd beside the program again from the journal, then exit.",
     &ServerOptions::rebuildDatabase},
    {"import-record",
     "Import the results in contestants' client.ini files (the FILE arguments) into the journal and pelund.dcd, "
     "print what became of each record, then exit.",
     &ServerOptions::importRecords},
    {"new-contest",
     "Archive the kept contest (journal, CSV, pelund.dcd) beside the journal and start a new one with the same "
     "settings, unless other options change them.",
     &ServerOptions::newContest},
};

struct Number {
    const char *name;
    const char *help;
    int ServerOptions::*field;
    int minimum;
    int maximum;
};

// Both bounds are allowed values: 0 passes for a port but not for --seconds. The upper bound 65535
// lets configFromOptions narrow the ports to quint16 without loss.
const Number kNumbers[] = {
    {"seconds", "Contest length in seconds (default: the kept contest's, else 600).", &ServerOptions::contestSeconds, 1, 86400},
    {"control-port", "Control channel port (default 2000; 0 picks a free one).", &ServerOptions::controlPort, 0, 65535},
    {"transfer-port", "Text transfer port (default 2002; 0 picks a free one).", &ServerOptions::transferPort, 0, 65535},
};

struct Text {
    const char *name;
    const char *help;
    QString ServerOptions::*field;
};

const Text kTexts[] = {
    {"text", "Contest text file, GBK or UTF-8 (default: the kept contest's text, else the built-in sample text).",
     &ServerOptions::textFile},
    {"edition", "english or chinese: which clients' edition the contest is for (default: the kept contest's, else english).",
     &ServerOptions::edition},
    {"ime", "Input method the clients must have (default: none).", &ServerOptions::inputMethod},
    {"counting", "first, last or best: which of a contestant number's results counts (default: first).",
     &ServerOptions::counting},
    {"listen", "Address to listen on (default: every interface).", &ServerOptions::listenAddress},
    {"journal", "Result journal file (default: tavrin-results.journal beside the program).", &ServerOptions::journalPath},
    {"settings", "Settings file with the scrambler values (default: tavrin-server.ini beside the program).",
     &ServerOptions::settingsPath},
};

} // namespace

std::optional<ServerOptions> parseServerOptions(const QStringList &arguments, QString *message, int *exitCode) {
    QCommandLineParser parser;
    parser.setApplicationDescription(QStringLiteral("Tavrin contest server: the teacher's console."));
    parser.addPositionalArgument(QStringLiteral("FILE"), QStringLiteral("With --import-record: a client.ini to import."),
                                 QStringLiteral("[FILE...]"));
    const QCommandLineOption help = parser.addHelpOption();
    for (const Flag &f : kFlags)
        parser.addOption({QString::fromLatin1(f.name), QString::fromLatin1(f.help)});
    for (const Number &n : kNumbers)
        parser.addOption({QString::fromLatin1(n.name), QString::fromLatin1(n.help), QStringLiteral("n")});
    for (const Text &t : kTexts)
        parser.addOption({QString::fromLatin1(t.name), QString::fromLatin1(t.help), QStringLiteral("value")});

    // Parsed before the application object exists, which would otherwise name the program.
    const QString usage = parser.helpText().replace(QStringLiteral("<executable_name>"), QStringLiteral("tavrin-server"));
    *exitCode = 2;
    // parse() only reports a failure, where process() would print and exit by itself. The exit
    // code is already 2, so the error returns below leave it alone. It stays 2 on success as well
    // and has a meaning only beside nullopt.
    if (!parser.parse(arguments)) {
        *message = parser.errorText() + QLatin1Char('\n') + usage;
        return std::nullopt;
    }
    // Asked before the values are checked, so --help together with --seconds 0 still prints the
    // usage and gives 0.
    if (parser.isSet(help)) {
        *message = usage;
        *exitCode = 0;
        return std::nullopt;
    }
    ServerOptions options;
    // optionNames() repeats an option that was typed twice. With --seconds 60 --seconds 90,
    // `given` holds "seconds" once, and value() below takes the last one, 90.
    for (const QString &name : parser.optionNames())
        if (!options.given.contains(name))
            options.given << name;
    for (const Flag &f : kFlags)
        options.*f.field = parser.isSet(QString::fromLatin1(f.name));
    options.recordFiles = parser.positionalArguments();
    // With the next check this keeps a rule: recordFiles is non-empty exactly when importRecords
    // is set.
    if (!options.importRecords && !options.recordFiles.isEmpty()) {
        *message = QStringLiteral("unexpected argument: %1\n").arg(options.recordFiles.first()) + usage;
        return std::nullopt;
    }
    if (options.importRecords && options.recordFiles.isEmpty()) {
        *message = QStringLiteral("--import-record needs the client.ini files to import\n") + usage;
        return std::nullopt;
    }
    for (const Number &n : kNumbers) {
        // An option left out keeps the default of ServerOptions; `given` tells that apart from the
        // same value typed out.
        if (!parser.isSet(QString::fromLatin1(n.name)))
            continue;
        bool ok = false;
        const int value = parser.value(QString::fromLatin1(n.name)).toInt(&ok);
        // toInt gives 0 for text such as "20x", and 0 is within a port's range, so `ok` has to be
        // tested too.
        if (!ok || value < n.minimum || value > n.maximum) {
            *message = QStringLiteral("--%1 takes a number from %2 to %3\n").arg(QString::fromLatin1(n.name)).arg(n.minimum).arg(n.maximum);
            return std::nullopt;
        }
        options.*n.field = value;
    }
    // Words are stored as typed. --edition and --counting are judged in chooseSettings, and
    // --listen in configFromOptions.
    for (const Text &t : kTexts)
        if (parser.isSet(QString::fromLatin1(t.name)))
            options.*t.field = parser.value(QString::fromLatin1(t.name));
    return options;
}

} // namespace tavrin::server
