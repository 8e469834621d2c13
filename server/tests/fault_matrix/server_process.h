#pragma once
// The real tavrin-server, --headless on loopback, run from a copy in the test's folder (it keeps
// pelund.dcd beside itself). It can be killed and started again on the same journal; every start
// picks new free ports, read from its "listening" line without blocking the event loop.
#include <QProcess>
#include <QString>

namespace fault {

class ServerProcess {
public:
    ServerProcess(QString folder, QString textPath, int contestSeconds);
    ~ServerProcess();

    bool start(QString *error); // the copy is made on the first start
    // Polls the output; true once this start's ports are known.
    bool listening();
    quint16 controlPort() const { return controlPort_; }
    quint16 transferPort() const { return transferPort_; }
    bool running() const { return process_.state() != QProcess::NotRunning; }

    void kill();       // SIGKILL: nothing is finished, nothing is flushed
    bool terminate();  // SIGTERM: journals what is waiting, then ends

    QString journalPath() const;
    // Output and errors of every start so far, for failure messages.
    QString log();

    // `tavrin-server --import-record INI --journal JOURNAL`, with the server stopped; false and
    // its output in `output` when it fails.
    bool importRecord(const QString &iniPath, QString *output);

private:
    QString folder_;
    QString textPath_;
    int contestSeconds_;
    QString program_;
    QProcess process_;
    QByteArray output_; // this start's standard output, until the ports are read
    QString log_;
    quint16 controlPort_ = 0;
    quint16 transferPort_ = 0;
};

} // namespace fault
