#pragma once
// One row's world: the real server as a process, the proxy in front of it, the contestant's
// program in this process, and the story they play. The methods below add the steps rows are
// made of; run() plays them.
#include "contestant.h"
#include "fault_proxy.h"
#include "scenario.h"
#include "server_process.h"

#include "local_records.h"
#include "result_record.h"
#include "termination_signals.h"

#include <QTemporaryDir>
#include <QTimer>
#include <memory>
#include <vector>

namespace fault {

// Bounds on the client's reactions; generous for a shared machine, still short.
constexpr int kShortMs = 3000;
constexpr int kLoginMs = 8000;
constexpr int kReconnectMs = 5000;

QByteArray teacherCommand(int command);

class Harness {
    QTemporaryDir dir_; // first made, last gone: the server and the client keep their files here

public:
    Harness();
    ~Harness();
    bool setUp(QString *error);
    // Plays the story to its end. The program's end ends every event loop: its windows go once
    // control is back here, as the program's own do when its main returns.
    void run();

    FaultProxy proxy;
    std::unique_ptr<ServerProcess> server;
    std::unique_ptr<Contestant> client;
    Scenario story;
    QStringList violations; // what the contestant met that left no way forward

    tavrin::Tmain *main() const { return client ? &client->main() : nullptr; }
    QString whyNoWayForward() const;

    // The teacher's lock as the server holds it over a live connection: the last of lock, unlock,
    // force and restart that reached the client on it was a lock (the server locks a returning
    // client again when it still holds it locked). A restart order closes the connection itself
    // and ends the program; its message shows above the lock meanwhile.
    bool lockIsLive() const;
    bool restartOrdered = false;
    // From now on the teacher unlocks whatever lock the server holds on the contestant.
    void unlockWhateverTheServerLocks();

    // What went over the wire.
    int toServerCount(int command) const; // messages of this command the server was sent
    int textRequests() const;             // text downloads asked for
    std::vector<tavrin::server::ResultRecord> journaled() const; // the contestant's journal lines
    std::vector<wire::StoredRecord> localRecords() const;        // client.ini's records

    // --- steps ---
    void logIn();
    void waitForBoard();   // the board in front, nothing to answer
    void startContest();
    // Types the next keys of the text: `good` of them as the text has them, then `bad` others.
    void type(int good, int bad);
    void inject(const QString &what, int command); // a teacher's command toward the client
    void lock();
    void markBeforeFault(); // notes the connections so far, to tell a reconnection from the login
    void drop();
    void expectWayForward();
    // A lost connection after the login: told, then taken up again in the background with the
    // version and the contestant, never with a second download.
    void expectReconnection();
    void submit();
    void expectNoticeConfirmed();
    // After the submission: keys change nothing, quit keeps the local record and ends.
    void quit();
    void expectEnd();
    void sigterm();
    // The journal holds the contest `results` times (0 or 1), with the counts the client showed
    // at its end, and the local record agrees. A result taken from the local record carries
    // neither the class nor the text's length, which only a report holds.
    enum class Source { Report, LocalRecord };
    void expectJournal(int results, Source source = Source::Report);
    void importLocalRecord(); // as the teacher collects client.ini, with the server stopped
    void killServer();
    void restartServer();

private:
    void endClient();

    QByteArray text_;
    std::unique_ptr<tavrin::TerminationSignals> signalWatch_;
    QTimer teacher_;
    // What the contestant typed, as the board must count it.
    qsizetype cursor_ = 0;
    int right_ = 0, wrong_ = 0;
    // The counts the client showed at its end, which its local record holds.
    Contestant::Counts final_;
    // The counts after the submission, which later keys must not move.
    QByteArray submittedRight_, submittedWrong_;
    qsizetype controlConnectionsBefore_ = 0;
    int textRequestsBefore_ = 0;
};

} // namespace fault
