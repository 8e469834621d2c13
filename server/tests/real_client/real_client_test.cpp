// The contestant's real program — its main window, login, notice and lock windows and its
// channels, offscreen in this process — against the server's engine on loopback.
#include "contest_engine.h"
#include "contest_text.h"
#include "gbk.h"
#include "control_channel.h"
#include "input_methods.h"
#include "message_box.h"
#include "mg_gonggao.h"
#include "mg_login.h"
#include "mg_main.h"
#include "mg_welcome.h"
#include "myedit.h"
#include "result_journal.h"
#include "status_text.h"

#include <QApplication>
#include <QInputMethodEvent>
#include <QDir>
#include <QLineEdit>
#include <QMessageBox>
#include <QPushButton>
#include <QTemporaryDir>
#include <QTest>
#include <gtest/gtest.h>

using namespace tavrin;
using namespace tavrin::server;

namespace {

// Answers the client's modal windows as a contestant would: the splash goes at once, message
// boxes get Yes or OK, a score notice is closed as soon as the server's confirmation has come.
class Contestant : public QObject {
public:
    // Polling from a timer works because a modal window runs its own event loop, so the timer
    // still fires while exec() blocks the test. One tick handles at most one window. With no modal
    // window, the casts give null and the tick does nothing.
    Contestant() {
        poll_.setInterval(5);
        connect(&poll_, &QTimer::timeout, this, [this] {
            QWidget *modal = QApplication::activeModalWidget();
            if (auto *splash = qobject_cast<Twelcome *>(modal)) {
                splash->Timer1Timer();
            } else if (auto *box = qobject_cast<QMessageBox *>(modal)) {
                // The text is kept before the box closes. Tests read it later as bytes and convert
                // it with gbk::toDisplay.
                messages << box->property(kMessageTextProperty).toByteArray();
                box->done(box->standardButtons() & QMessageBox::Yes ? QMessageBox::Yes : QMessageBox::Ok);
            } else if (auto *notice = qobject_cast<Tchengji *>(modal); notice && notice->Button1->isEnabled()) {
                // The notice's text is taken before the click that closes it. While Button1 is
                // disabled the window is left alone and looked at again 5 ms later, so a count of
                // confirmations is a count of confirmed notices.
                confirmations << notice->resu->bytes();
                notice->Button1Click();
            }
        });
        poll_.start();
    }
    QList<QByteArray> confirmations;
    QList<QByteArray> messages;

private:
    QTimer poll_;
};

// One contestant's program: a main window joined to the engine by a real ControlChannel. The
// engine must have been started first, since its port numbers are read here.
struct RealClient {
    RealClient(const ContestEngine &engine, const QString &folder) {
        ChannelSettings channel;
        channel.controlPort = engine.controlPort();
        channel.transferPort = engine.transferPort();
        TmainSetup setup;
        setup.iniPath = folder + "/client.ini";
        // The settings are captured by value because the local variable is gone by the time the
        // main window asks for its link.
        setup.makeLink = [channel](ContestClient &client) { return std::make_unique<ControlChannel>(client, channel); };
        // Counting replaces ending the process, which would take the test with it. The lambda
        // holds this object's address, so a RealClient must not be moved; the tests keep it as a
        // local or behind a unique_ptr.
        setup.endProgram = [this] { ++endRequests; };
        setup.inputMethods = std::make_unique<FixedInputMethods>();
        main = std::make_unique<Tmain>(std::move(setup));
    }

    // Fills the login window and runs it modally, as the program does; true once the text is in.
    bool login(const QByteArray &number, const QByteArray &name, const QByteArray &className) {
        Tlogin *window = main->login();
        // Queued before exec(), so it runs inside the window's own event loop. Called directly,
        // Button1Click() would run before the window is modal.
        QTimer::singleShot(0, window, [=] {
            window->Edit1->setText("127.0.0.1");
            window->Edit2->setText(gbk::toDisplay(name));
            window->Edit3->setText(QString::fromLatin1(number));
            window->Edit4->setText(QString::fromLatin1(className));
            window->Button1Click();
        });
        // Bounds a login that never completes: after 10 s the window closes, exec() returns, and
        // the hidden main window makes the result false instead of hanging the test.
        QTimer::singleShot(10000, window, &QWidget::close);
        window->exec();
        return main->isVisible();
    }

    // The labels are numbered against the reading order: StaticText2 holds the right count and
    // StaticText1 the wrong one.
    QByteArray right() const { return main->StaticText2->bytes(); }
    QByteArray wrong() const { return main->StaticText1->bytes(); }

    std::unique_ptr<Tmain> main;
    int endRequests = 0;
};

class RealClients : public ::testing::Test {
protected:
    void SetUp() override {
        ServerSetup setup;
        setup.address = QHostAddress::LocalHost;
        // Port 0 lets the system choose free ports, so parallel runs do not collide. Clients ask
        // the engine for the actual numbers.
        setup.controlPort = setup.transferPort = 0;
        setup.journalPath = dir.filePath("results.journal");
        engine = std::make_unique<ContestEngine>(setup, ContestSettings{sampleContestText(), "sample", 600, {}});
        QString error;
        // A fatal failure in SetUp keeps the test body from running, so the tests can use the
        // engine without checking it again.
        ASSERT_TRUE(engine->start(&error)) << error.toStdString();
    }

    // Gives null for a number not in the roster. The tests look the row up afresh for each check
    // instead of holding the pointer while events run and the roster may change.
    const RosterRow *row(const QByteArray &number) const {
        for (const RosterRow &r : engine->roster().rows())
            if (r.number == number)
                return &r;
        return nullptr;
    }

    // Declared before the engine and so destroyed after it: the folder with the journal outlasts
    // the engine that writes there.
    QTemporaryDir dir;
    std::unique_ptr<ContestEngine> engine;
    Contestant contestant;
};

// Takes three programs through login, typing, lock and unlock, and both ways of submitting, then
// compares the journal on disk with what each client's own labels show.
TEST_F(RealClients, ThreeContestantsTypeAreLockedForcedAndJournaled) {
    const QByteArray text = sampleContestText();
    struct Seat {
        QByteArray number, name, className, typed;
    };
    // Each types the beginning of the text; the third makes two mistakes.
    const Seat seats[] = {
        {"1001", "Li", "3", text.left(30)},
        {"1002", "Wang", "3", text.left(12)},
        {"1003", "Zhao", "4", text.left(8) + "xx"},
    };
    std::vector<std::unique_ptr<RealClient>> clients;
    for (const Seat &seat : seats) {
        QDir().mkpath(dir.filePath(seat.number)); // each program has its own folder for client.ini
        clients.push_back(std::make_unique<RealClient>(*engine, dir.filePath(seat.number)));
        ASSERT_TRUE(clients.back()->login(seat.number, seat.name, seat.className)) << seat.number.constData();
        EXPECT_EQ(row(seat.number)->state, ClientState::Ready);
    }
    for (size_t i = 0; i < clients.size(); ++i) {
        // The contest is begun before any key is sent. The seats type 30, 12 and 10 characters,
        // the last being 8 from the text plus "xx".
        clients[i]->main->beginksClick();
        QTest::keyClicks(clients[i]->main->temp, QString::fromLatin1(seats[i].typed));
    }
    ASSERT_TRUE(QTest::qWaitFor([&] { return row("1003")->state == ClientState::Typing; }, 5000));

    // Lock the second; its lock window waits modally, so the unlock is sent from a timer.
    const int second = row("1002")->id;
    // Waits for both the locked state and the client's acknowledgement, then stops itself before
    // sending, so Unlock goes out once.
    QTimer unlockOnceLocked;
    QObject::connect(&unlockOnceLocked, &QTimer::timeout, [&] {
        if (row("1002")->state == ClientState::Locked && row("1002")->commandAcknowledged) {
            unlockOnceLocked.stop();
            engine->sendCommand(TeacherCommand::Unlock, {second});
        }
    });
    unlockOnceLocked.start(10);
    engine->sendCommand(TeacherCommand::Lock, {second});
    // The state alone would not do: the second client was typing before the lock too. The command
    // name and its acknowledgement show that the lock has come and gone.
    ASSERT_TRUE(QTest::qWaitFor([&] {
        return row("1002")->state == ClientState::Typing && row("1002")->command == commandName(TeacherCommand::Unlock) &&
               row("1002")->commandAcknowledged;
    }, 5000));

    // The first submits by itself; the other two are forced by the teacher.
    clients[0]->main->submitClick();
    engine->sendCommand(TeacherCommand::ForceSubmit, {row("1002")->id, row("1003")->id});
    // Waits for both sides: the engine holds three results, and three notices have been confirmed
    // and closed by the contestant helper.
    ASSERT_TRUE(QTest::qWaitFor([&] { return engine->results().all().size() == 3 && contestant.confirmations.size() == 3; }, 10000));

    QString error;
    // A separate journal object reads the file itself, so the checks below cover what was written
    // and not the engine's memory.
    const auto journal = ResultJournal(dir.filePath("results.journal")).load(&error);
    ASSERT_TRUE(journal.has_value());
    ASSERT_EQ(journal->records.size(), 3u);
    for (const ResultRecord &r : journal->records) {
        // Turns the number back into a seat: 1003 gives index 2. A number below 1001 wraps to a
        // huge unsigned value, which the next line rejects before it is used as an index.
        const size_t i = r.number.toInt() - 1001;
        ASSERT_LT(i, clients.size());
        EXPECT_FALSE(r.unreadable) << r.problem.toStdString();
        EXPECT_EQ(r.name, seats[i].name);
        EXPECT_EQ(r.className, seats[i].className);
        EXPECT_EQ(QByteArray::number(r.right), clients[i]->right());
        EXPECT_EQ(QByteArray::number(r.wrong), clients[i]->wrong());
        EXPECT_EQ(r.textCharacters, text.size());
        EXPECT_EQ(row(r.number)->state, ClientState::Submitted);
    }
    EXPECT_NE(clients[2]->wrong(), "0"); // the mistakes reached the journal as the client counted them
    EXPECT_TRUE(row("1002")->commandAcknowledged); // the forced submission answered
}

TEST_F(RealClients, AChineseContestWithHintsAndAnEnglishEditionClientThatCannotTakePart) {
    ContestSettings chinese = engine->settings();
    chinese.edition = tavrin::server::Edition::Chinese;
    chinese.text = sampleContestText(tavrin::server::Edition::Chinese);
    // Done before any client connects, so both programs below meet the Chinese text.
    engine->setSettings(chinese);
    // GBK stores a Chinese character in two bytes, so the first 20 bytes are ten characters; with
    // the two added, 12 are typed.
    const QString typed = gbk::toDisplay(chinese.text.left(20)) + QStringLiteral("错字"); // ten right, two wrong

    // A client of the English edition refuses the text, says why, and its program ends.
    QDir().mkpath(dir.filePath("en"));
    RealClient english(*engine, dir.filePath("en"));
    // The return value is ignored because this login is meant to end in refusal; the request to
    // end the program is what is waited for. No client.ini exists in this folder, so the client
    // runs with its default edition.
    english.login("2001", "Tom", "3");
    ASSERT_TRUE(QTest::qWaitFor([&] { return english.endRequests > 0; }, 5000));
    ASSERT_FALSE(contestant.messages.isEmpty());
    EXPECT_TRUE(gbk::toDisplay(contestant.messages.last()).contains(QStringLiteral("你选择英文比赛软件，但是传输是有中文")));

    QDir().mkpath(dir.filePath("zh"));
    QFile ini(dir.filePath("zh/client.ini"));
    ASSERT_TRUE(ini.open(QIODevice::WriteOnly));
    // Written before the client is made, since the path is handed to the main window in the
    // constructor.
    ini.write("[Client]\r\nEdition=Chinese\r\n");
    ini.close();
    RealClient client(*engine, dir.filePath("zh"));
    ASSERT_TRUE(client.login("2002", gbk::fromUtf8("王芳"), "3"));
    client.main->beginksClick();
    engine->sendCommand(TeacherCommand::HintsOn, {row("2002")->id});
    ASSERT_TRUE(QTest::qWaitFor([&] { return row("2002")->hints; }, 5000));
    // Chinese text arrives as an input method's commit, not as key presses. sendEvent delivers at
    // once, so the label can be checked without waiting.
    QInputMethodEvent first;
    first.setCommitString(typed.left(1));
    QCoreApplication::sendEvent(client.main->temp, &first);
    // The label shows the dictionary line of the character now under the cursor.
    const QByteArray next = chinese.text.mid(2, 2);
    EXPECT_TRUE(client.main->inputhelp->bytes().startsWith(next + gbk::fromUtf8("①")))
        << gbk::toDisplay(client.main->inputhelp->bytes()).toStdString();
    QInputMethodEvent rest;
    // The other 11 characters come in a single commit: nine that match and two that do not, which
    // gives the 10 right and 2 wrong checked below.
    rest.setCommitString(typed.mid(1));
    QCoreApplication::sendEvent(client.main->temp, &rest);
    engine->sendCommand(TeacherCommand::HintsOff, {row("2002")->id});
    ASSERT_TRUE(QTest::qWaitFor([&] { return !row("2002")->hints; }, 5000));
    EXPECT_FALSE(client.main->inputhelp->isVisible());
    client.main->submitClick();
    // One result is expected although two clients connected, as the refused one never submitted.
    ASSERT_TRUE(QTest::qWaitFor([&] { return engine->results().all().size() == 1 && !contestant.confirmations.isEmpty(); }, 10000));

    QString error;
    const auto journal = ResultJournal(dir.filePath("results.journal")).load(&error);
    ASSERT_TRUE(journal.has_value());
    ASSERT_EQ(journal->records.size(), 1u);
    const ResultRecord &r = journal->records[0];
    EXPECT_EQ(r.name, gbk::fromUtf8("王芳"));
    EXPECT_EQ(r.right, 10);
    EXPECT_EQ(r.wrong, 2);
    EXPECT_EQ(r.textCharacters, textCharacters(chinese.text)); // a Chinese character counts as one
}

} // namespace
