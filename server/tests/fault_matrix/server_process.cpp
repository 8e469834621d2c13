/*
 * Runs the server as a child process and keeps its ports and output. After start() the caller
 * polls listening() until it returns true; before that both ports are 0. kill() and terminate()
 * wait for the process to end and gather its last output into log_. A later start() reuses the
 * same copy, text and journal.
 */
#include "server_process.h"

#include <QDir>
#include <QFile>
#include <QRegularExpression>

namespace fault {

ServerProcess::ServerProcess(QString folder, QString textPath, int contestSeconds)
    : folder_(std::move(folder)), textPath_(std::move(textPath)), contestSeconds_(contestSeconds) {
    process_.setProcessChannelMode(QProcess::SeparateChannels);
}

ServerProcess::~ServerProcess() { kill(); }

bool ServerProcess::start(QString *error) {
    // An empty program_ means no copy exists yet. QFile::copy() does not overwrite, so copying
    // again on a restart would fail.
    if (program_.isEmpty()) {
        const QString copy = QDir(folder_).filePath("tavrin-server");
        if (!QFile::copy(TAVRIN_SERVER_BINARY, copy)) {
            *error = QStringLiteral("cannot copy %1 to %2").arg(TAVRIN_SERVER_BINARY, copy);
            return false;
        }
        program_ = copy;
    }
    // Both must be cleared: old output would match again in listening(), and an old port would
    // make it return true at once with ports of the previous run.
    output_.clear();
    controlPort_ = transferPort_ = 0;
    process_.start(program_, {"--headless", "--listen", "127.0.0.1", "--control-port", "0", "--transfer-port", "0",
                              "--journal", journalPath(), "--text", textPath_, "--seconds",
                              QString::number(contestSeconds_)});
    if (!process_.waitForStarted(5000)) {
        *error = process_.errorString();
        return false;
    }
    return true;
}

bool ServerProcess::listening() {
    if (controlPort_ != 0)
        return true;
    const QByteArray more = process_.readAllStandardOutput();
    // The line can arrive in pieces, so the match is tried on everything read since this start.
    output_ += more;
    log_ += QString::fromLocal8Bit(more);
    static const QRegularExpression line("listening control=(\\d+) transfer=(\\d+)");
    const QRegularExpressionMatch match = line.match(QString::fromLocal8Bit(output_));
    if (!match.hasMatch())
        return false;
    controlPort_ = match.captured(1).toUShort();
    transferPort_ = match.captured(2).toUShort();
    return true;
}

void ServerProcess::kill() {
    if (!running())
        return;
    process_.kill();
    process_.waitForFinished(5000);
    // Called for its effect: it moves the remaining output into log_ before a new start.
    log();
}

bool ServerProcess::terminate() {
    if (!running())
        return true;
    process_.terminate();
    // A crash or a server still running after 5 s gives false; the exit code itself is not looked
    // at.
    const bool ended = process_.waitForFinished(5000) && process_.exitStatus() == QProcess::NormalExit;
    log();
    return ended;
}

QString ServerProcess::journalPath() const { return QDir(folder_).filePath("j.journal"); }

QString ServerProcess::log() {
    log_ += QString::fromLocal8Bit(process_.readAllStandardOutput());
    log_ += QString::fromLocal8Bit(process_.readAllStandardError());
    return log_;
}

bool ServerProcess::importRecord(const QString &iniPath, QString *output) {
    QProcess import;
    import.setProcessChannelMode(QProcess::MergedChannels);
    import.start(program_, {"--import-record", iniPath, "--journal", journalPath()});
    const bool finished = import.waitForFinished(10000);
    *output = QString::fromLocal8Bit(import.readAll());
    return finished && import.exitStatus() == QProcess::NormalExit && import.exitCode() == 0;
}

} // namespace fault
