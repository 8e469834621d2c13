/*
 * Builds the world of one row and turns every move of contestant, teacher, network and server into
 * story steps. setUp() starts the server, points the proxy at its ports and gives the client only
 * the proxy's, so connections can be cut or fed without either end being changed. The step methods
 * queue lambdas that run() plays later; totals and marks such as cursor_ or textRequestsBefore_
 * are therefore read and changed inside the lambdas, when their step comes up. Expectations draw
 * on the traffic the proxy recorded, the client's widgets, and the journal and client.ini on disk.
 * The counts compared with the journal exist only once the client has ended, so the steps that end
 * it come first.
 */
#include "harness.h"

#include "KorvelImageButton.h"
#include "client_ini.h"
#include "frame.h"
#include "mg_suoding.h"
#include "protocol_texts.h"
#include "result_journal.h"
#include "status_text.h"
#include "wire_constants.h"

#include <QApplication>
#include <QFile>
#include <QTest>

#include <csignal>

using tavrin::server::ResultJournal;
using tavrin::server::ResultRecord;

namespace fault {
namespace {

// journaled() picks out the contestant's lines by this number, and expectJournal() compares name
// and class with it.
const Seat kSeat{"1001", "Li", "3"};
constexpr int kContestSeconds = 120; // the clock never ends a row's contest
// Bounds the whole story, on top of each wait's own limit, so several slow waits together cannot
// hold a row for longer.
constexpr int kRowBudgetMs = 25000;

// About 2,600 bytes of English words: the text travels in three pieces.
QByteArray contestText() {
    static const char *const words[] = {"quick", "brown", "fox", "jumps", "over", "the", "lazy", "dog",
                                        "while", "seven", "clever", "pupils", "type", "every", "line"};
    // Stepping by 7 through 15 words visits each of them before any repeats, because 7 and 15
    // share no factor: quick, dog, line, lazy, every and so on. One cycle is 82 bytes with its
    // spaces, so the loop stops at 2602 bytes and the trimmed text has 2601.
    QByteArray text;
    for (int i = 0; text.size() < 2600; ++i)
        text += QByteArray(words[(i * 7) % 15]) + ' ';
    return text.trimmed();
}

// How many of the stream's messages toward the server carry this command.
int countToServer(const QByteArray &stream, int command) {
    int count = 0;
    // The comparison adds 1 for a match and 0 otherwise.
    for (const auto &message : messagesToServer(stream))
        count += message.command == command;
    return count;
}

} // namespace

QByteArray teacherCommand(int command) { return wire::BuildFrame(command, {}); }

// The timer is only prepared here; unlockWhateverTheServerLocks() starts it. Being a timer, it
// also fires inside the lock window's own event loop, which is where the unlock is needed.
Harness::Harness() : text_(contestText()) {
    teacher_.setInterval(5);
    QObject::connect(&teacher_, &QTimer::timeout, [this] {
        // The window alone is not enough: the lock must also be the last order in the live
        // conversation. Testing main() first keeps the tick harmless once the client is gone.
        if (main() && main()->suoding()->isVisible() && lockIsLive())
            proxy.inject(Toward::Client, teacherCommand(wire::UnlockClient));
    });
}

// Covers a row left before run() has taken the client down; after run() client is null and this
// does nothing.
Harness::~Harness() { endClient(); }

// Leaves client null on failure, so run() may follow only after true: the queued steps use client
// without testing it.
bool Harness::setUp(QString *error) {
    QFile file(dir_.filePath("text.txt"));
    // Comparing the written size with the text's catches a short write as well as an error, which
    // returns -1.
    if (!file.open(QIODevice::WriteOnly) || file.write(text_) != text_.size()) {
        *error = "cannot write the contest text";
        return false;
    }
    // Closing flushes the text to disk before another process reads it.
    file.close();
    server = std::make_unique<ServerProcess>(dir_.path(), file.fileName(), kContestSeconds);
    if (!server->start(error) || !proxy.listen(error))
        return false;
    // The server is started with port 0 for both channels, so its real ports are known only from
    // its output. The wait keeps the event loop turning while listening() polls for them.
    if (!QTest::qWaitFor([&] { return server->listening(); }, 10000)) {
        *error = "the server never said where it listens: " + server->log();
        return false;
    }
    // Must come after the wait above, since both ports are 0 until then.
    proxy.followServer(server->controlPort(), server->transferPort());
    tavrin::ChannelSettings channel;
    channel.controlPort = proxy.port(Channel::Control);
    channel.transferPort = proxy.port(Channel::Transfer);
    channel.connectTimeoutMs = 2000;
    channel.replyTimeoutMs = 3000;
    // The three delays add up to 350 ms, which leaves most of kReconnectMs for connecting and
    // identifying.
    channel.reconnectDelaysMs = {50, 100, 200};
    // The callback holds a pointer to this harness, so the client must not outlive it.
    client = std::make_unique<Contestant>(dir_.path(), channel, kSeat, [this] { return lockIsLive(); });
    return true;
}

void Harness::run() {
    story.start();
    QElapsedTimer clock;
    clock.start();
    // The wait ends either with the story or with the client. In the second case the client is
    // destroyed here, outside its own event loops, and the loop goes on: expectEnd() waits for
    // exactly that null client, and the journal steps come after it.
    while (!story.finished() && clock.elapsed() < kRowBudgetMs) {
        (void)QTest::qWaitFor([&] { return story.finished() || (client && client->ended()); },
                              int(kRowBudgetMs - clock.elapsed()));
        if (client && client->ended())
            endClient();
    }
    // The story's own waits may all be within their limits here; position() names the step that
    // was reached when the budget ran out.
    if (!story.finished())
        story.fail("the row ran out of time " + story.position());
    // A story can finish or fail with the client still running, so it is taken down in any case.
    endClient();
    allowEventLoopsAgain(); // the story's end ended every event loop too
}

// Does nothing when there is no client, so run(), its loop and the destructor can all call it.
void Harness::endClient() {
    if (!client)
        return;
    // The violations and the final counts belong to the client and must be copied out before
    // reset() destroys it.
    violations << client->violations;
    // A client taken down while still running leaves final_ as it was, so the journal's counts can
    // be compared only after the program has ended by itself.
    if (client->ended())
        final_ = client->countsAtEnd();
    teacher_.stop();
    client.reset();
    // The watch's callback goes through main(), which is null from here on, so the watch must not
    // stay behind.
    signalWatch_.reset();
    allowEventLoopsAgain();
}

// Calls hasWayForward() only for the reason it writes; the result is ignored. The text is empty
// when the client is gone.
QString Harness::whyNoWayForward() const {
    QString why;
    if (client)
        client->hasWayForward(&why);
    return why;
}

bool Harness::lockIsLive() const {
    if (restartOrdered)
        return true;
    const std::optional<Conversation> live = proxy.liveControl();
    // A lock from a dropped conversation does not count: only the live one is examined.
    if (!live)
        return false;
    // Zero stands for no order yet and gives false. Lock, unlock, lock ends on a lock and gives
    // true; lock followed by a forced submission gives false. Other commands are passed over, so
    // they cannot hide a lock that came before them.
    int last = 0;
    for (const QByteArray &message : messagesToClient(live->toClient)) {
        const int command = wire::FrameCommand(message);
        if (command == wire::LockClient || command == wire::UnlockClient || command == wire::ForceSubmit ||
            command == wire::RestartOrder)
            last = command;
    }
    return last == wire::LockClient;
}

// Acts at once when called and is not a queued step. endClient() stops the timer again.
void Harness::unlockWhateverTheServerLocks() { teacher_.start(); }

// Sums over the proxy's whole list of control conversations, so messages sent before a
// reconnection still count.
int Harness::toServerCount(int command) const {
    int count = 0;
    for (const Conversation &c : proxy.conversations(Channel::Control))
        count += countToServer(c.toServer, command);
    return count;
}

int Harness::textRequests() const {
    int count = 0;
    // Counts occurrences of the request's bytes in the raw stream, since no frames are parsed on
    // this channel.
    for (const Conversation &c : proxy.conversations(Channel::Transfer))
        count += c.toServer.count(wire::kTransferRequest);
    return count;
}

// Reads the file anew on each call, so a polling step sees new lines. A journal that cannot be
// loaded gives an empty list, which lets a wait simply try again.
std::vector<ResultRecord> Harness::journaled() const {
    QString error;
    const auto journal = ResultJournal(server->journalPath()).load(&error);
    std::vector<ResultRecord> ours;
    if (journal)
        for (const ResultRecord &r : journal->records)
            if (r.number == kSeat.number)
                ours.push_back(r);
    return ours;
}

std::vector<wire::StoredRecord> Harness::localRecords() const {
    wire::IniFile ini;
    // Must precede the line below: the scramble parameters come from the same file as the records
    // they apply to.
    ini.load(dir_.filePath("client.ini"));
    return wire::ReadLocalRecords(ini, wire::ScrambleParams::fromIni(ini));
}

// --- steps ---

void Harness::logIn() {
    // main() is null exactly when client is, so testing it first also guards client->loggedIn().
    story.then("log in", [this] { client->logIn(); })
        .waitFor("the text accepted and the main window shown", [this] { return main() && client->loggedIn(); },
                 kLoginMs, [this] { return whyNoWayForward(); });
}

// Steps go on inside modal windows, so a click or key could otherwise reach the board while a lock
// or notice covers it. Steps that act on the board queue this wait first.
void Harness::waitForBoard() {
    story.waitFor("the board in front, nothing to answer", [this] {
        return main() && !QApplication::activeModalWidget() && main()->isVisible();
    }, kShortMs, [this] { return whyNoWayForward(); });
}

void Harness::startContest() {
    waitForBoard();
    // Asks for exactly one notice: a second one sent before the wait looks would keep it from ever
    // holding, and the row would fail.
    story.then("start", [this] { main()->beginksClick(); })
        .waitFor("the server told of the start", [this] { return toServerCount(wire::StartNotice) == 1; }, kShortMs);
}

void Harness::type(int good, int bad) {
    waitForBoard();
    story.then("type", [this, good, bad] {
        // The contest text has no '#', so these keys are wrong wherever they do not meet a space.
        // With "quick dog" ahead, type(6, 2) sends "quick ##" and adds 5 right and 2 wrong. The
        // text must still have good + bad bytes after cursor_, because at() below needs a valid
        // index.
        const QByteArray keys = text_.mid(cursor_, good) + QByteArray(bad, '#');
        client->type(keys);
        // The board's rule: a space in the text counts neither way.
        for (char key : keys) {
            // The cursor moves for every key, right, wrong or on a space, to stay level with the
            // board.
            const char source = text_.at(cursor_++);
            right_ += source != ' ' && key == source;
            wrong_ += source != ' ' && key != source;
        }
    });
    // The totals run over all type() calls of the row, not just this one. A check looks once and
    // does not wait, so the keys must have been counted when the step above is done.
    story.check("the board counted every key", [this] {
        return main()->StaticText2->bytes() == QByteArray::number(right_) &&
               main()->StaticText1->bytes() == QByteArray::number(wrong_);
    }, [this] {
        return QString("right %1 wrong %2, typed %3 right %4 wrong")
            .arg(QString(main()->StaticText2->bytes()), QString(main()->StaticText1->bytes()))
            .arg(right_)
            .arg(wrong_);
    });
}

// The lambda copies the name and command because it runs long after this call has returned.
// Without a live connection the row stops here, not at a later wait with a less direct message.
void Harness::inject(const QString &what, int command) {
    story.then(what, [this, what, command] {
        if (!proxy.inject(Toward::Client, teacherCommand(command)))
            story.fail(what + ": no live control connection");
    });
}

void Harness::lock() {
    inject("the teacher locks", wire::LockClient);
    // The client acknowledges with the same command it received, so LockClient is counted in the
    // stream toward the server.
    story.waitFor("the lock window up, acknowledged, the clock stopped", [this] {
        return main()->suoding()->isVisible() && toServerCount(wire::LockClient) >= 1 && !main()->Timer2.isActive();
    }, kShortMs);
}

// Has to be queued before the fault itself; expectReconnection() measures against these two
// numbers.
void Harness::markBeforeFault() {
    story.then("note the connections so far", [this] {
        controlConnectionsBefore_ = proxy.conversations(Channel::Control).size();
        textRequestsBefore_ = textRequests();
    });
}

void Harness::drop() {
    markBeforeFault();
    story.then("drop every connection", [this] { proxy.dropAll(); });
}

void Harness::expectWayForward() {
    story.waitFor("a way forward for the contestant", [this] { return client->hasWayForward(); }, kShortMs,
                  [this] { return whyNoWayForward(); });
}

// Needs markBeforeFault() earlier in the story, as drop() does by itself; a row that causes the
// loss another way must queue it.
void Harness::expectReconnection() {
    story.waitFor("a message that the connection was lost", [this] {
        return client->messages.contains(tavrin::texts::connectionDropped().text);
    }, kShortMs, [this] { return whyNoWayForward(); });
    story.waitFor("the clock running again", [this] { return main()->ContestRunning() && main()->Timer2.isActive(); },
                  kShortMs, [this] { return whyNoWayForward(); });
    story.waitFor("a new control connection with the version and the contestant", [this] {
        const QList<Conversation> all = proxy.conversations(Channel::Control);
        // Starts after the conversations noted before the fault. With one of them, the login's,
        // the search begins at index 1 and the login cannot pass for a reconnection.
        for (qsizetype i = controlConnectionsBefore_; i < all.size(); ++i)
            if (countToServer(all[i].toServer, wire::VersionCheck) == 1 &&
                countToServer(all[i].toServer, wire::Identify) == 1 && proxy.controlLive())
                return true;
        return false;
    }, kReconnectMs);
    story.check("no second download of the text", [this] { return textRequests() == textRequestsBefore_; });
}

void Harness::submit() {
    waitForBoard();
    story.then("the contestant submits", [this] { main()->submitClick(); });
}

void Harness::expectNoticeConfirmed() {
    story.waitFor("the server's confirmation in a notice, closed by the contestant", [this] {
        // An empty last entry keeps the wait going; only a notice with text counts as the
        // confirmation.
        return !client->confirmations.isEmpty() && !client->confirmations.last().isEmpty();
    }, kReconnectMs, [this] { return whyNoWayForward(); });
}

void Harness::quit() {
    waitForBoard();
    story.then("keys after the submission", [this] {
        // Noted before the extra keys, for the check below to compare with.
        submittedRight_ = main()->StaticText2->bytes();
        submittedWrong_ = main()->StaticText1->bytes();
        // Goes to the client directly and not through type(), so cursor_, right_ and wrong_ stay
        // where the submission left them.
        client->type("more keys");
    });
    story.check("the counts did not move", [this] {
        return main()->StaticText2->bytes() == submittedRight_ && main()->StaticText1->bytes() == submittedWrong_;
    });
    story.waitFor("quit enabled", [this] { return main()->quit->isEnabled(); }, kShortMs)
        .then("quit", [this] { main()->quitClick(); });
    expectEnd();
}

void Harness::expectEnd() {
    // run() takes the ended program down; the steps after this one see no client.
    story.waitFor("the program ended", [this] { return !client; }, kShortMs, [this] { return whyNoWayForward(); });
}

void Harness::sigterm() {
    story.then("SIGTERM", [this] {
        // The client shares this process with the test, and the signal is a real one. Without a
        // handler installed first, SIGTERM's default action would end the whole test program.
        tavrin::TerminationSignals::install();
        signalWatch_ = std::make_unique<tavrin::TerminationSignals>([this] { main()->endFromOutside(); });
        ::raise(SIGTERM);
    });
    expectEnd();
}

void Harness::expectJournal(int results, Source source) {
    // Waits for at least the number and then checks for exactly that number, so a surplus line is
    // reported as such and not as a timeout. With 0 the wait holds at once.
    story.waitFor("the journal holding the result", [this, results] { return int(journaled().size()) >= results; },
                  kShortMs);
    story.check("the journal holds the contest exactly as often as it ended", [this, results] {
        return int(journaled().size()) == results;
    }, [this] { return QString("%1 lines").arg(journaled().size()); });
    story.check("the local records match the journal in number", [this] {
        return localRecords().size() == journaled().size();
    }, [this] { return QString("%1 local records, %2 journaled").arg(localRecords().size()).arg(journaled().size()); });
    // Runs while the steps are being queued, not while they are played: a row that expects no
    // result gets none of the steps that look into a line.
    if (results == 0)
        return;
    story.check("the journal line carries the client's counts", [this, source] {
        const auto lines = journaled();
        if (lines.empty())
            return false;
        const ResultRecord &r = lines.front();
        // Class and text length are demanded only of a result that came from a report.
        const bool reported = r.className == kSeat.className && r.textCharacters == text_.size();
        // final_ is filled by endClient(), so expectEnd() or a step that includes it has to come
        // before this.
        return !r.unreadable && r.name == kSeat.name && (source == Source::LocalRecord || reported) &&
               QByteArray::number(r.right) == final_.right && QByteArray::number(r.wrong) == final_.wrong &&
               QByteArray::number(r.secondsUsed) == final_.seconds;
    }, [this] {
        // Called only after the check has failed, possibly for want of any line, so it has to deal
        // with an empty list itself.
        const auto lines = journaled();
        if (lines.empty())
            return QString("none");
        const ResultRecord &r = lines.front();
        return QString("journal %1/%2/%3s class %4, %5 characters (%6), client %7/%8/%9s")
            .arg(r.right)
            .arg(r.wrong)
            .arg(r.secondsUsed)
            .arg(QString(r.className))
            .arg(r.textCharacters)
            .arg(r.problem)
            .arg(QString(final_.right), QString(final_.wrong), QString(final_.seconds));
    });
    story.check("the local record carries the journal's counts", [this] {
        const auto records = localRecords();
        const auto lines = journaled();
        if (records.empty() || lines.empty())
            return false;
        const wire::LocalRecord &r = records.back().record;
        // The local record keeps its numbers as text, so the journal's integers are converted
        // before comparing.
        return r.number == kSeat.number && r.name == kSeat.name && r.right == QByteArray::number(lines.front().right) &&
               r.wrong == QByteArray::number(lines.front().wrong) &&
               r.seconds == QByteArray::number(lines.front().secondsUsed);
    });
}

void Harness::importLocalRecord() {
    story.then("stop the server and import client.ini", [this] {
        // The server has to end first, because an import is refused while a server is at work on
        // the journal.
        if (!server->terminate())
            story.fail("the server did not end on SIGTERM: " + server->log());
        QString output;
        if (!server->importRecord(dir_.filePath("client.ini"), &output))
            story.fail("the import failed: " + output);
    });
}

void Harness::killServer() {
    story.then("kill the server", [this] { server->kill(); });
}

// Each start gets new ports, so the proxy is redirected once they are known. The client keeps
// using the proxy's own ports and needs no change.
void Harness::restartServer() {
    story.then("start the server again on the same journal", [this] {
        QString error;
        if (!server->start(&error))
            story.fail("the server did not start again: " + error);
    });
    story.waitFor("the server listening again", [this] { return server->listening(); }, 10000)
        .then("the proxy follows it", [this] { proxy.followServer(server->controlPort(), server->transferPort()); });
}

} // namespace fault
