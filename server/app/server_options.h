#pragma once
// Every command-line option of tavrin-server, parsed in one place.
#include <QString>
#include <QStringList>
#include <optional>

namespace tavrin::server {

struct ServerOptions {
    bool headless = false;        // no window; the log goes to standard output
    bool rebuildDatabase = false; // hand the journal to the result stores, then exit
    bool importRecords = false;   // import recordFiles into the journal and the database, then exit
    bool newContest = false;      // archive the kept contest and start a new one before serving
    QStringList recordFiles;      // contestants' client.ini files, for importRecords
    QString textFile;             // empty: the built-in sample text of the edition
    QString edition;              // "english" (or empty) or "chinese", in any case
    int contestSeconds = 600;
    QString inputMethod;          // required input method, empty for none
    QString counting;             // which of a number's results counts: first (or empty), last, best
    QString listenAddress;        // empty: every interface
    int controlPort = 2000;       // 0 picks a free port
    int transferPort = 2002;
    QString journalPath;          // empty: beside the executable
    QString settingsPath;         // scrambler values; empty: tavrin-server.ini beside the executable
    QStringList given;            // the options named on the command line, without "--": they
                                  // override what a kept contest holds
};

// nullopt with the message to print (usage or error) in `message`; `exitCode` says which.
std::optional<ServerOptions> parseServerOptions(const QStringList &arguments, QString *message, int *exitCode);

} // namespace tavrin::server
