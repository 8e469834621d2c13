/*
 * Drives the command dispatcher with ready-made frames and connection events, then checks what it
 * sent, what it asked of the windows and how it treated the text channel. The links here only
 * record, and the fake client keeps an ordered log, so both content and order of the steps are
 * compared. Each test begins in the login stage; a text check that passes takes it into the
 * contest, where the cases on dropped connections, owed reports and ignored silence start. Table
 * tests build a new subject for each row, so no row inherits a stage or a log.
 */
#include "command_dispatcher.h"
#include "fake_contest_client.h"
#include "frame.h"
#include "gbk.h"

#include <gtest/gtest.h>

namespace tavrin::test {
namespace {

QByteArray gb(const char *utf8) { return gbk::fromUtf8(utf8); }
// BuildFrame supplies marks and separators, so rows that need a badly formed message spell it out
// with gb() instead.
QByteArray frame(int command, const char *utf8Payload) { return wire::BuildFrame(command, gb(utf8Payload)); }

// Counts as connected until the first close(). open() does nothing, so a test reports connection
// events to the dispatcher by calling it directly.
class RecordingControl : public ControlLink {
public:
    QList<QByteArray> sent;
    int closes = 0;
    void open(const QString &) override {}
    bool isConnected() const override { return closes == 0; }
    void close() override { ++closes; }
    void send(const QByteArray &message) override { sent << message; }
    QByteArray localAddress() const override { return "10.1.2.3"; }
};

// Stands for the transfer channel. A request leaves an empty stream ready, which a test may
// replace before the text is taken, and inFlight is set by hand to play a transfer still running.
class RecordingText : public TextSource {
public:
    int requests = 0;
    int closes = 0;
    bool inFlight = false;
    std::optional<QByteArray> stream;
    void requestText() override {
        ++requests;
        stream = QByteArray();
    }
    // The stream can be taken once; a second call finds nothing until another request, which is
    // how a repeated TextComplete is told from an empty text.
    std::optional<QByteArray> takeText() override {
        auto text = stream;
        stream.reset();
        return text;
    }
    bool receiving() const override { return inFlight; }
    void close() override { ++closes; }
};

// A dispatcher with fake windows and channels, in the login.
struct Subject {
    // The dispatcher is built from the three members declared above it, so it has to stay last in
    // the declaration order.
    Subject() { dispatcher.loginStarted(); }
    FakeContestClient client;
    RecordingControl control;
    RecordingText text;
    CommandDispatcher dispatcher{client, control, text};
};

// Inheriting the subject lets a test use its members by name, while a separate Subject in the same
// test gives an independent second client.
class Dispatcher : public ::testing::Test, protected Subject {
protected:
    // Announces the exact size, so plain ASCII text passes the check and the stage becomes
    // Contest. Only the log is cleared; frames already sent stay in control.sent.
    void acceptText(const QByteArray &contestText) {
        client.text = contestText;
        dispatcher.handle(frame(15, QByteArray::number(contestText.size())));
        client.log.clear();
    }
};

// The blanks matter: the captions of a failed check, a refused login and a lost connection differ
// only in their spacing.
const QString kCheckCaption = "loginFailed [  登   陆]";
const QString kTransferFailed =
    "message [\r信息提示:\r\r　　网络传输过程中出现错误，请重新登陆系统！　　\r\r] [专用网络Tavrin软件] warning";

// Empty replies or steps mean that nothing may be sent or logged, not that the row leaves them
// unchecked.
struct Row {
    const char *name;
    QByteArray received;
    QList<QByteArray> replies;
    QStringList steps;
    int closes;
};

TEST_F(Dispatcher, EveryCommandDoesItsStepsAndSendsItsReply) {
    const QString versionBox = "message [\r信息提示:\r\r　　你的客户版本不符合服务器版本，需要更新客户端！　　 ] "
                               "[专用网络Tavrin软件] error";
    // Version answers are compared as text, so "01" and "1 " are refused although both read as
    // one. The echo is computed as a number, 41 giving 42 and -1 giving 0, while the contest time
    // is passed on as it came, with 0300 keeping its zero.
    const QList<Row> rows = {
        {"version accepted", frame(1, "1"), {frame(2, "1001‖Li‖3‖")}, {}, 0},
        {"version 01 refused", frame(1, "01"), {}, {versionBox, kCheckCaption}, 1},
        {"version '1 ' refused", frame(1, "1 "), {}, {versionBox, kCheckCaption}, 1},
        {"version without payload refused", gb("·1‖·"), {}, {versionBox, kCheckCaption}, 1},
        {"identify", frame(2, "7"), {}, {"contest text 0 bytes"}, 0},
        {"force submit", frame(4, ""), {}, {"forceSubmit", "showNoticeWindowModal"}, 0},
        {"login refused",
         frame(5, "编号重复"),
         {},
         {"loginFailed [  登  陆]", "message [\r信息提示：\r\r　编号重复　　] [网络Tavrin软件] warning",
          "hideMainWindow"},
         1},
        {"echo 41", frame(6, "41"), {frame(6, "42")}, {}, 0},
        {"echo -1", frame(6, "-1"), {frame(6, "0")}, {}, 0},
        {"settings without field 2", gb("·7‖300‖·"), {frame(15, "10.1.2.3")}, {"zztime 300"}, 0},
        {"settings with empty field 2", frame(7, "0300‖‖"), {frame(15, "10.1.2.3")}, {"zztime 0300"}, 0},
        {"settings with a present input method",
         frame(7, "600‖Pinyin"),
         {frame(15, "10.1.2.3")},
         {"zztime 600", "installedInputMethods", "requireInputMethod Pinyin"},
         0},
        {"settings with a missing input method",
         frame(7, "600‖五笔"),
         {},
         {"zztime 600", "installedInputMethods",
          "message [\r信息提示：\r\r　　该机器没有 五笔，请安装后再登陆！　　] [网络Tavrin软件] warning", kCheckCaption},
         1},
        {"restart order",
         frame(8, ""),
         {},
         {"message [\r信息提示：\r\r　　服务器管理员要求你重新启动客户端软件！　　] [网络Tavrin软件] warning",
          "endProgram"},
         1},
        {"result confirmed", frame(9, "成绩 812"), {}, {"confirmResult 成绩 812"}, 1},
        {"lock",
         frame(10, ""),
         {frame(10, "1001")},
         {"stopContestClock", "lockState 加锁", "showLockWindowModal"},
         0},
        {"unlock without lock",
         frame(11, ""),
         {frame(11, "1001")},
         {"lockState 解锁", "closeLockWindow", "restartContestClockIfRunning"},
         0},
        {"hint on", frame(13, ""), {frame(13, "1001")}, {"hint on"}, 0},
        {"hint off", frame(14, ""), {frame(14, "1001")}, {"hint off"}, 0},
        {"command 0", gb("·x‖·"), {}, {}, 0},
        {"start notice has no entry", frame(12, "1.2.3.4"), {}, {}, 0},
        {"command 16", frame(16, "1"), {}, {}, 0},
        {"no opening mark", gb("1‖1‖·"), {}, {}, 0},
    };
    for (const Row &row : rows) {
        Subject s;
        // These two names decide the input method rows: Pinyin is found, while 五笔 is not in the
        // list and ends the login.
        s.client.inputMethods = {"Pinyin", "Wubi"};
        s.dispatcher.handle(row.received);
        EXPECT_EQ(s.control.sent, row.replies) << row.name;
        EXPECT_EQ(s.client.log, row.steps) << row.name;
        EXPECT_EQ(s.control.closes, row.closes) << row.name;
    }
}

// Comparing encoded bytes exposes a changed blank or punctuation mark that could look the same in
// printed text.
TEST_F(Dispatcher, VersionRefusalTextIsByteExact) {
    dispatcher.handle(frame(1, "0"));
    ASSERT_EQ(client.boxes.size(), 1);
    EXPECT_EQ(client.boxes[0].text.toHex(' '),
              "0d d0 c5 cf a2 cc e1 ca be 3a 0d 0d a1 a1 a1 a1 c4 e3 b5 c4 bf cd bb a7 b0 e6 b1 be b2 bb b7 fb ba cf b7 fe "
              "ce f1 c6 f7 b0 e6 b1 be a3 ac d0 e8 d2 aa b8 fc d0 c2 bf cd bb a7 b6 cb a3 a1 a1 a1 a1 a1 20");
    EXPECT_EQ(client.boxes[0].caption.toHex(), "d7a8d3c3cdf8c2e754617672696ec8edbcfe");
}

TEST_F(Dispatcher, IdentifyStartsTransferAndTextCompleteTakesIt) {
    dispatcher.handle(frame(2, "1"));
    EXPECT_EQ(text.requests, 1);
    // The explicit length keeps the zero byte inside; built from the literal alone, the array
    // would end after "abc".
    text.stream = QByteArray("abc\0def", 7);
    dispatcher.handle(frame(3, ""));
    EXPECT_EQ(client.text, QByteArray("abc\0def", 7));
    EXPECT_EQ(control.sent, QList<QByteArray>{frame(7, "10.1.2.3")});
    // A second TextComplete has no stream left: nothing changes, nothing is sent.
    dispatcher.handle(frame(3, ""));
    EXPECT_EQ(client.text, QByteArray("abc\0def", 7));
    EXPECT_EQ(control.sent.size(), 1);
}

TEST_F(Dispatcher, IntegerFieldsThatAreNotNumbersShowTheConversionErrorAndStop) {
    // In both commands a bad number must stop the handler before its effect: no download for 2 and
    // no echo for 6.
    for (const int command : {2, 6}) {
        Subject s;
        s.dispatcher.handle(frame(command, "12a"));
        EXPECT_EQ(s.client.log, QStringList{"message ['12a' is not a valid integer value] [网络Tavrin客户端] error"});
        EXPECT_TRUE(s.control.sent.isEmpty());
        EXPECT_EQ(s.text.requests, 0);
        // The connection stays usable.
        s.dispatcher.handle(frame(6, "1"));
        EXPECT_EQ(s.control.sent, QList<QByteArray>{frame(6, "2")});
        EXPECT_EQ(s.control.closes, 0);
    }
}

// The difference may be up to four bytes either way: with 100 bytes held, 96 and 104 pass while 95
// and 105 fail. Pages are rounded up from 420 bytes, so 420 gives 1 and 421 gives 2, and an empty
// text gives 0. The closing line break does not count, since 840 bytes plus \r\n stay at 2 pages.
// An announced size that is no integer counts as a failed transfer here, without the conversion
// error of commands 2 and 6.
TEST_F(Dispatcher, TextCheckToleratesFourBytesAndCountsPages) {
    struct Case {
        QByteArray text;
        QByteArray announced;
        bool passes;
        QString pages;
    };
    const QByteArray hundred(100, 'a');
    const QList<Case> cases = {
        {hundred, "100", true, "1"},       {hundred, "104", true, "1"}, {hundred, "96", true, "1"},
        {hundred, "105", false, ""},       {hundred, "95", false, ""},  {{}, "0", true, "0"},
        {QByteArray(420, 'x'), "420", true, "1"}, {QByteArray(421, 'x'), "421", true, "2"},
        {QByteArray(840, 'x') + "\r\n", "842", true, "2"},
        {hundred, "1e2", false, ""},       {hundred, "", false, ""},
    };
    for (const Case &c : cases) {
        Subject s;
        s.client.text = c.text;
        s.dispatcher.handle(wire::BuildFrame(15, c.announced));
        const QStringList passed = {"totalpage " + c.pages, "showMainWindow", "closeLoginWindow"};
        // The order is checked as well: the login fails first, then the text is emptied, and the
        // warning comes before the main window is hidden.
        const QStringList refused = {kCheckCaption, "contest text 0 bytes", kTransferFailed, "hideMainWindow"};
        EXPECT_EQ(s.client.log, c.passes ? passed : refused) << c.announced.constData() << " for " << c.text.size();
        EXPECT_EQ(s.control.closes, c.passes ? 0 : 1);
        EXPECT_EQ(s.dispatcher.stage(), c.passes ? CommandDispatcher::Stage::Contest : CommandDispatcher::Stage::Idle);
    }
}

TEST_F(Dispatcher, DoubleByteTextIsRefusedAndEndsTheProgram) {
    client.text = gb("abc成绩");
    // Three ASCII bytes and two double-byte characters make 7, so the size agrees and the refusal
    // can only come from the characters.
    dispatcher.handle(frame(15, "7"));
    // The fake endProgram merely logs, so the handler runs on and its later steps show up with a
    // page count of 0.
    EXPECT_EQ(client.log,
              (QStringList{"message [\r信息提示:\r\r　　你选择英文比赛软件，但是传输是有中文，请选择正确登陆的系统！　　\r\r] "
                           "[专用网络Tavrin软件] warning",
                           "endProgram", "totalpage 0", "showMainWindow", "closeLoginWindow"}));
}

TEST_F(Dispatcher, SecondLockIsIgnoredAndNotAcknowledged) {
    dispatcher.handle(frame(10, ""));
    client.log.clear();
    dispatcher.handle(frame(10, ""));
    EXPECT_TRUE(client.log.isEmpty());
    // Still the single acknowledgement of the first lock.
    EXPECT_EQ(control.sent, QList<QByteArray>{frame(10, "1001")});
}

// The same event is answered by stage: in the login it leads back to the login window, in Idle it
// says nothing, and in the contest it shows one message and leaves the stage alone.
TEST_F(Dispatcher, LostConnectionMeansLoginErrorBeforeTheTextAndDropAfterIt) {
    dispatcher.connectionLost();
    EXPECT_EQ(client.log, (QStringList{"loginFailed [登  陆]",
                                       "message [\r系统信息:\r\r　　网络连接出现错误，请检查服务端是否开考！　　] "
                                       "[网络Tavrin客户端] error"}));
    EXPECT_EQ(dispatcher.stage(), CommandDispatcher::Stage::Idle);

    client.log.clear();
    dispatcher.connectionLost(); // already back at the login window: nothing more to say
    EXPECT_TRUE(client.log.isEmpty());

    dispatcher.loginStarted();
    acceptText("hello");
    dispatcher.connectionLost();
    ASSERT_EQ(client.log.size(), 1);
    EXPECT_TRUE(client.log[0].startsWith("message [\r系统信息:\r\r　　与服务器的连接已经断开！")) << client.log[0].toStdString();
    // The contest goes on, and the channel takes the connection up again; a second loss is not
    // a second message.
    EXPECT_EQ(dispatcher.stage(), CommandDispatcher::Stage::Contest);
    dispatcher.connectionLost();
    EXPECT_EQ(client.log.size(), 1);
}

TEST_F(Dispatcher, ALostConnectionOrAForcedSubmissionEndsTheLock) {
    acceptText("hello");
    dispatcher.handle(frame(10, ""));
    client.log.clear();
    dispatcher.connectionLost();
    // Only the first three steps are compared, because the point is that unlocking comes before
    // anything else the loss sets off.
    EXPECT_EQ(client.log.mid(0, 3),
              (QStringList{"lockState 解锁", "closeLockWindow", "restartContestClockIfRunning"}));
    EXPECT_TRUE(client.lock.isEmpty());

    Subject forced;
    forced.dispatcher.handle(frame(10, ""));
    forced.client.log.clear();
    forced.control.sent.clear();
    forced.dispatcher.handle(frame(4, ""));
    // Unlocked and acknowledged first: the confirmation will end the exchange, so no unlock
    // could follow it.
    EXPECT_EQ(forced.client.log.mid(0, 4),
              (QStringList{"lockState 解锁", "closeLockWindow", "restartContestClockIfRunning", "forceSubmit"}));
    // The unlock is acknowledged with command 11 although the server sent only the forced
    // submission.
    EXPECT_EQ(forced.control.sent, QList<QByteArray>{frame(11, "1001")});
}

TEST_F(Dispatcher, BackAfterALostConnectionTheUnconfirmedReportGoesOutAgain) {
    acceptText("hello");
    const QByteArray report = frame(9, "scrambled");
    // Hands the dispatcher the finished frame. The payload need not be truly scrambled, since the
    // frame is only expected back byte for byte.
    dispatcher.resultReportSent(report);
    dispatcher.connectionLost();
    control.sent.clear();
    client.log.clear();

    // The channel is back: the client says who it is; the server's answer brings no download.
    dispatcher.connected();
    dispatcher.handle(frame(1, "1"));
    dispatcher.handle(frame(2, "5"));
    // The report must wait until the server has answered the identification; the same answer
    // during a login would start a download instead.
    EXPECT_EQ(control.sent, (QList<QByteArray>{gb("·1‖6.3.0‖·"), frame(2, "1001‖Li‖3‖"), report}));
    EXPECT_EQ(text.requests, 0);
    EXPECT_TRUE(client.log.isEmpty());

    dispatcher.handle(frame(9, "成绩"));
    EXPECT_EQ(dispatcher.stage(), CommandDispatcher::Stage::Finished);
    EXPECT_EQ(client.log, QStringList{"confirmResult 成绩"});

    // Without a report owed, taking the connection up again sends nothing more.
    Subject quiet;
    // Does by hand what acceptText() does for the fixture: five bytes held and five announced
    // bring this subject into the contest.
    quiet.client.text = "hello";
    quiet.dispatcher.handle(frame(15, "5"));
    quiet.dispatcher.connectionLost();
    quiet.control.sent.clear();
    quiet.dispatcher.handle(frame(2, "5"));
    EXPECT_TRUE(quiet.control.sent.isEmpty());
}

// During a login these two frames lead back to the login window. After a drop in the contest they
// give one message and close the channel, and the stage becomes Finished.
TEST_F(Dispatcher, AServerThatRefusesTheReturningClientEndsTheRetriesNotTheContest) {
    const QList<QByteArray> refusals = {frame(1, "0"), frame(5, "不认识")};
    for (const QByteArray &refusal : refusals) {
        Subject s;
        s.client.text = "hello";
        s.dispatcher.handle(frame(15, "5"));
        s.dispatcher.connectionLost();
        s.client.log.clear();
        s.dispatcher.handle(refusal);
        EXPECT_EQ(s.dispatcher.stage(), CommandDispatcher::Stage::Finished);
        ASSERT_EQ(s.client.log.size(), 1) << s.client.log.join(" / ").toStdString();
        EXPECT_TRUE(s.client.log[0].startsWith("message")); // no way back to the login window
        EXPECT_EQ(s.control.closes, 1);
    }
}

TEST_F(Dispatcher, SilenceDuringTransferIsAFailedTransferOtherwiseASilentServer) {
    // This flag alone separates the two outcomes: with a transfer running, silence also empties
    // the text and closes the text channel.
    text.inFlight = true;
    dispatcher.serverSilent();
    EXPECT_EQ(client.log, (QStringList{kCheckCaption, "contest text 0 bytes", kTransferFailed, "hideMainWindow"}));
    EXPECT_EQ(text.closes, 1);

    client.log.clear();
    text.inFlight = false;
    dispatcher.loginStarted();
    dispatcher.serverSilent();
    EXPECT_EQ(client.log, (QStringList{"loginFailed [登  陆]",
                                       "message [\r系统信息:\r\r　　服务器没有应答，请检查服务端是否开考！　　] "
                                       "[网络Tavrin客户端] error"}));
    // After the login, silence is normal.
    client.log.clear();
    dispatcher.loginStarted();
    // An empty text announced as 0 passes the check, so even this puts the dispatcher in the
    // contest, where both events below must be ignored.
    acceptText("");
    dispatcher.serverSilent();
    dispatcher.transferFailed();
    EXPECT_TRUE(client.log.isEmpty());
}

TEST_F(Dispatcher, ConnectSendsVersionAndTransferEndSendsEchoZero) {
    dispatcher.connected();
    dispatcher.transferEnded();
    // Written out with marks and separators, so the framing is checked along with the content. The
    // scripted login waits for this echo of 0 before it sends TextComplete.
    EXPECT_EQ(control.sent, (QList<QByteArray>{gb("·1‖6.3.0‖·"), gb("·6‖0‖·")}));
}

} // namespace
} // namespace tavrin::test
