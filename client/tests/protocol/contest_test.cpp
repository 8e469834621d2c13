// Whole contests: the real client, offscreen, against the scripted server on loopback. Every
// message the client sends is checked byte for byte, result reports by their unscrambled fields.
#include "client_ini.h"
#include "contest_rig.h"
#include "mg_login.h"
#include "scramble.h"
#include "status_text.h"

#include <gtest/gtest.h>

namespace tavrin::test {
namespace {

// The client is on loopback too, so this is the address it must put into its messages 7, 12 and
// 15.
const QByteArray kAddress = "127.0.0.1";
// The bytes A1 AC are the GBK form of ‖ and separate the fields. The literal is split before the 3
// because a hex escape takes every hex digit that follows, and \xAC3 would be read as one number.
const QByteArray kIdentify = msg(2, "1001\xA1\xACLi\xA1\xAC" "3");
const QString kConfirmed = "服务器已经正常收取到你的成绩，请核对！";

// Letters and spaces only: every character is typed into one cell.
QByteArray contestText(int length) {
    // The words take 68 characters with the closing space, so copies join without running words
    // together. The extra copy covers the remainder: for 900, 900 / 68 is 13, 14 copies give 952
    // characters, and the surplus is cut off. For 5 it supplies the one copy needed.
    const QByteArray words = "the quick brown fox jumps over the lazy dog while seven wizards box ";
    return words.repeated(length / words.size() + 1).left(length);
}

// The text as typed, with a wrong character at each of the given positions.
QByteArray typedWithMistakes(const QByteArray &text, int length, const QList<int> &mistakes) {
    // Each position must lie below length. It should also fall on a letter, since judged() skips
    // whatever is typed under a space and the mistake would not count.
    QByteArray typed = text.left(length);
    for (const int at : mistakes)
        typed[at] = '#';
    return typed;
}

// What the board counts for typed against the text: a space in the text is never judged, a space
// typed under a letter is neutral.
struct Counts {
    // Kept as decimal text because the labels and the report fields they are compared with are
    // bytes too.
    QByteArray right;
    QByteArray wrong;
};
Counts judged(const QByteArray &text, const QByteArray &typed) {
    int right = 0, wrong = 0;
    // typed may not be longer than text, as both are read at the same index. For the text "ab c"
    // typed as "a xc" the result is 2 right and 0 wrong: the space under b is neutral and the x
    // under the space is skipped.
    for (qsizetype i = 0; i < typed.size(); ++i) {
        if (text[i] == ' ')
            continue;
        if (typed[i] == text[i])
            ++right;
        else if (typed[i] != ' ')
            ++wrong;
    }
    return {QByteArray::number(right), QByteArray::number(wrong)};
}

QString shown(const QByteArray &bytes) { return gbk::toDisplay(bytes); }

// The login up to the text check, with frames split, joined and mixed with garbage on the way.
void loginWithRoughFraming(ScriptedServer &server, const TextPlan &plan, const QByteArray &seconds) {
    // The last send joins five things in one write: plain noise, an unknown command, a message 12
    // that gets no answer, and two real frames. Message 6 must be answered with its number plus
    // one, 41 giving 42, and message 3 with a request for the settings. The settings are the
    // seconds, a separator and an empty input method, which requires none.
    server.serveText(plan);
    server.expect(msg(1, "6.3.0"))
        .sendInPieces(msg(1, "1"), 1)
        .expect(kIdentify)
        .send(msg(2, "1"))
        .expect(msg(6, "0"))
        .send("noise" + msg(99, "x") + msg(12, "1.2.3.4") + msg(6, "41") + msg(3))
        .expect(msg(6, "42"))
        .expect(msg(7, kAddress))
        .sendInPieces(msg(7, seconds + "\xA1\xAC"), 1)
        .expect(msg(15, kAddress))
        .sendInPieces(msg(15, QByteArray::number(plan.text.size())), 2);
}

TEST(Contest, NormalContestWithATextOfSeveralPages) {
    ContestRig rig;
    const QByteArray text = contestText(900);
    loginWithRoughFraming(rig.server, {text, 400}, "600");
    // The expected report is given as a function because it contains the time used, which is not
    // known while the script is being written.
    rig.server.expect(msg(12, kAddress))
        .expectReport([&] { return rig.reportNow(); })
        .sendInPieces(msg(9, gb("成绩已收到，请核对")), 3);
    ASSERT_TRUE(rig.login());
    Tmain &main = *rig.mainWindow;
    EXPECT_EQ(main.totalpage->bytes(), "3");
    EXPECT_EQ(main.zztime->bytes(), "600");

    main.beginksClick();
    // All three positions fall on letters: 5 is the u of quick, 100 the h of the second "the" in
    // its copy of the words, 425 the o of fox. The 430 characters hold 82 spaces, which leaves 348
    // letters, 345 of them right.
    const QByteArray typed = typedWithMistakes(text, 430, {5, 100, 425});
    const Counts counts = judged(text, typed);
    // Guards the test data itself: if the words change and a mistake lands on a space, the test
    // stops here instead of failing later in the window's counts.
    ASSERT_EQ(counts.wrong, "3");
    rig.type(typed);
    EXPECT_EQ(main.currentpa->bytes(), "2");
    EXPECT_EQ(main.StaticText2->bytes(), counts.right);
    EXPECT_EQ(main.StaticText1->bytes(), counts.wrong);
    main.submitClick(); // the question is answered Yes; returns once the notice window has closed

    ASSERT_TRUE(runUntil([&] { return rig.server.finished(); }));
    EXPECT_EQ(rig.server.problems, QStringList());
    // The two threes are different things: the fifth field is the number of wrong characters, the
    // last repeats the third field of kIdentify. The 900 counts the spaces of the text, while the
    // right and wrong counts leave them out.
    EXPECT_EQ(rig.server.received.last().report,
              (QList<QByteArray>{"1001", "Li", main.usertime->bytes(), counts.right, "3", "900", "3"}));
    ASSERT_EQ(rig.modals.notices.size(), 1);
    EXPECT_EQ(shown(rig.modals.notices[0].label4), "用户提交");
    EXPECT_EQ(shown(rig.modals.notices[0].resu), "成绩已收到，请核对");
    EXPECT_EQ(shown(rig.modals.notices[0].label3), kConfirmed);
    ASSERT_EQ(rig.modals.boxes.size(), 1); // the submit question, nothing else
    EXPECT_FALSE(rig.connected());
    // The transfer: one request, one acknowledgement per piece.
    EXPECT_EQ(rig.server.transferReceived, wire::kTransferRequest + wire::kTransferAck.repeated(3));
}

// The server leads this contest. Messages 13 and 11 go out in one write while the lock window is
// open, so the hint has to come on and the lock has to open from inside that window's own event
// loop. The typing step after the unlock then continues at character 10, where the first part
// stopped.
TEST(Contest, LockUnlockAndHintsDuringTypingThenForcedSubmission) {
    ContestRig rig;
    const QByteArray text = contestText(500);
    bool hintShownWhileLocked = false;
    bool hintHiddenAtTheEnd = false;
    scriptLogin(rig.server, {text, 400}, "600\xA1\xAC");
    rig.server.expect(msg(12, kAddress))
        .send(msg(10))
        .expect(msg(10, "1001"))
        .send(msg(13) + msg(11))
        .expect(msg(13, "1001"))
        .expect(msg(11, "1001"))
        .act([&] { hintShownWhileLocked = rig.mainWindow->inputhelp->isVisible(); })
        .act([&] { rig.type(text.mid(10, 10)); })
        .send(msg(14))
        .expect(msg(14, "1001"))
        .act([&] { hintHiddenAtTheEnd = rig.mainWindow->inputhelp->isHidden(); })
        .send(msg(4))
        .expectReport([&] { return rig.reportNow(); })
        .send(msg(9, "ok"));
    ASSERT_TRUE(rig.login());
    Tmain &main = *rig.mainWindow;
    main.beginksClick();
    rig.type(text.left(10));

    // Waiting for the script alone is not enough: it is finished as soon as the confirmation has
    // been sent, which can be before the client has dealt with it. The checks below index into the
    // notices.
    ASSERT_TRUE(runUntil([&] { return rig.server.finished() && !rig.modals.notices.isEmpty(); }));
    EXPECT_EQ(rig.server.problems, QStringList());
    EXPECT_EQ(rig.modals.locks, 1);
    EXPECT_FALSE(rig.modals.clockRanWhileLocked);
    EXPECT_TRUE(hintShownWhileLocked);
    EXPECT_TRUE(hintHiddenAtTheEnd);
    // The first 20 characters are "the quick brown fox ", so 16 letters count. A position lost
    // during the lock would make the second ten characters wrong.
    EXPECT_EQ(rig.server.received.last().report[3], judged(text, text.left(20)).right);
    EXPECT_EQ(shown(rig.modals.notices[0].label4), "强制提交");
    EXPECT_EQ(rig.modals.notices[0].resu, "ok");
    // A forced submission must not ask the contestant the question that submitClick() asks.
    EXPECT_TRUE(rig.modals.boxes.isEmpty());
}

// "0002" has to be read as the number 2, and the report gives the time back as "2" without the
// zeros. Because the contest runs to its full length, the used time is known in advance and the
// report can be a fixed list. "the q" gives 4 right characters.
TEST(Contest, TheClockSubmitsAtALengthSentWithALeadingZero) {
    ContestRig rig;
    scriptLogin(rig.server, {contestText(100), 400}, "0002\xA1\xAC");
    rig.server.expect(msg(12, kAddress))
        .expectReport({"1001", "Li", "2", judged(contestText(5), contestText(5)).right, "0", "100", "3"})
        .send(msg(9, "ok"));
    ASSERT_TRUE(rig.login());
    rig.mainWindow->beginksClick();
    rig.type(contestText(5));
    ASSERT_TRUE(runUntil([&] { return !rig.modals.notices.isEmpty(); }));
    EXPECT_EQ(rig.server.problems, QStringList());
    EXPECT_EQ(shown(rig.modals.notices[0].label4), "自动提交");
}

TEST(Contest, RestartOrderEndsTheProgramWithoutAResult) {
    ContestRig rig;
    scriptLogin(rig.server, {contestText(100), 400});
    rig.server.expect(msg(12, kAddress)).send(msg(8));
    ASSERT_TRUE(rig.login());
    rig.mainWindow->beginksClick();
    rig.type("the quick");
    ASSERT_TRUE(runUntil([&] { return rig.endRequests == 1; }));
    // The condition is never true, so this simply keeps events running for the full 300 ms. Only
    // afterwards is the list of problems read, since the script has no step for a report.
    runUntil([] { return false; }, 300); // a report would have come by now
    EXPECT_EQ(rig.server.problems, QStringList());
    ASSERT_EQ(rig.modals.boxes.size(), 1);
    EXPECT_EQ(shown(rig.modals.boxes[0].text), "\r信息提示：\r\r　　服务器管理员要求你重新启动客户端软件！　　");
    EXPECT_EQ(shown(rig.modals.boxes[0].caption), "网络Tavrin软件");
    EXPECT_FALSE(rig.connected());
}

TEST(Contest, ConnectionDroppedMidContestKeepsWhatWasTyped) {
    ContestRig rig;
    const QByteArray text = contestText(300);
    scriptLogin(rig.server, {text, 400});
    // The server goes away for good: the client's retries find nobody.
    rig.server.expect(msg(12, kAddress)).dropControl().act([&] { rig.server.close(); });
    ASSERT_TRUE(rig.login());
    Tmain &main = *rig.mainWindow;
    main.beginksClick();
    // The message box is the sign that the client has noticed the loss. Typing before it would not
    // show that the board keeps counting without a connection.
    ASSERT_TRUE(runUntil([&] { return !rig.modals.boxes.isEmpty(); }));
    EXPECT_TRUE(shown(rig.modals.boxes[0].text).contains("与服务器的连接已经断开"));
    rig.type(text.left(40));
    const QByteArray right = judged(text, text.left(40)).right;
    EXPECT_EQ(main.StaticText2->bytes(), right);
    main.submitClick(); // no confirmation can come: the notice closes after its countdown
    ASSERT_EQ(rig.modals.notices.size(), 1);
    EXPECT_TRUE(rig.modals.notices[0].resu.isEmpty());
    // The result is kept on this computer, as the notice window tells the contestant.
    wire::IniFile ini;
    // The record is stored scrambled under CurrentUser in the [Client] section, so it is
    // unscrambled before it is split into fields. The 40 typed characters include 8 spaces, which
    // makes 32 right.
    ASSERT_TRUE(ini.load(rig.dir.filePath("client.ini")));
    const auto record = wire::LocalRecord::fromPlain(wire::Unscramble(*ini.value("Client", "CurrentUser")));
    ASSERT_TRUE(record);
    EXPECT_EQ(record->right, right);
    EXPECT_EQ(rig.server.problems, QStringList());
}

// After the drop the client repeats only the version and the identification. The script has no
// messages 6, 7, 15 or 12 the second time, so the contest must carry on with the text and settings
// it already has.
TEST(Contest, ConnectionDroppedMidContestComesBackAndDeliversTheResult) {
    ContestRig rig;
    const QByteArray text = contestText(300);
    scriptLogin(rig.server, {text, 400});
    rig.server.expect(msg(12, kAddress))
        .dropControl()
        .expect(msg(1, "6.3.0"))
        .send(msg(1, "1"))
        .expect(kIdentify)
        .send(msg(2, "300"))
        .expectReport([&] { return rig.reportNow(); })
        .send(msg(9, gb("成绩已收到")));
    ASSERT_TRUE(rig.login());
    Tmain &main = *rig.mainWindow;
    main.beginksClick();
    rig.type(text.left(20));
    // The box has to come first: until the loss is noticed, connected() could still be true for
    // the old connection and the wait below would end too early.
    ASSERT_TRUE(runUntil([&] { return !rig.modals.boxes.isEmpty(); }));
    rig.type(text.mid(20, 20)); // typing goes on while the client comes back
    ASSERT_TRUE(runUntil([&] { return rig.connected(); }));
    main.submitClick();
    ASSERT_TRUE(runUntil([&] { return rig.server.finished() && !rig.modals.notices.isEmpty(); }));
    EXPECT_EQ(rig.server.problems, QStringList());
    EXPECT_EQ(rig.server.transferConnections, 1); // no second download
    // Both halves count, the 20 characters typed before the loss and the 20 after it: 40
    // characters less 8 spaces give 32.
    EXPECT_EQ(rig.server.received.last().report[3], judged(text, text.left(40)).right);
    EXPECT_EQ(shown(rig.modals.notices[0].resu), "成绩已收到");
    EXPECT_EQ(rig.modals.boxes.size(), 2); // the lost connection, then the submit question
}

// Hints follow the next character to be typed: after 春 the hint is for 天, after four characters it
// is for the comma. The steps run in script order, so each hint is captured between two commits.
TEST(Contest, TheChineseEditionRunsAChineseContestWithHints) {
    ContestRig rig({"wubi86"}, "[Client]\r\nEdition=Chinese\r\n");
    const QByteArray text = gb("春天来了，花开了。Spring");
    scriptLogin(rig.server, {text, 400});
    QByteArray hintAtStart, hintAfterOne, hintAfterFour;
    rig.server.expect(msg(12, kAddress))
        .send(msg(13))
        .expect(msg(13, "1001"))
        .act([&] { hintAtStart = rig.mainWindow->inputhelp->bytes(); })
        .act([&] { rig.commit("春"); })
        .act([&] { hintAfterOne = rig.mainWindow->inputhelp->bytes(); })
        .act([&] { rig.commit("天来了"); })
        .act([&] { hintAfterFour = rig.mainWindow->inputhelp->bytes(); })
        .act([&] { rig.commit("，花升了。"); }) // 升 where the text has 开
        .send(msg(4))
        .expectReport([&] { return rig.reportNow(); })
        .send(msg(9, "ok"));
    ASSERT_TRUE(rig.login());
    EXPECT_EQ(rig.mainWindow->totaolzishu->bytes(), QByteArray("15")); // nine hanzi and marks, six letters
    rig.mainWindow->beginksClick();
    ASSERT_TRUE(runUntil([&] { return rig.server.finished() && !rig.modals.notices.isEmpty(); }));
    EXPECT_EQ(rig.server.problems, QStringList());
    EXPECT_EQ(shown(hintAtStart), "输入提示打开"); // until the cursor moves
    EXPECT_EQ(shown(hintAfterOne), "天①TIAN②GDI");
    EXPECT_EQ(hintAfterFour, QByteArray(14, ' ')); // the full-width comma has no dictionary entry
    const ClientFrame &report = rig.server.received.last();
    // Judging goes by character, not by byte. Nine characters are committed, 升 is the one mistake
    // and 8 are right; the six letters of Spring are not typed and count neither way, only towards
    // the total of 15.
    EXPECT_EQ(report.report[3], QByteArray("8")); // right, full-width punctuation included
    EXPECT_EQ(report.report[4], QByteArray("1")); // wrong
    EXPECT_EQ(report.report[5], QByteArray("15"));
    EXPECT_TRUE(rig.modals.boxes.isEmpty());
}

// The edition is spelt in lower case here and with a capital in the test above; both must select
// the Chinese edition. The reverse combination, a Chinese text in the English edition, is refused
// in the table further down.
TEST(Contest, TheChineseEditionAlsoTakesAnEnglishText) {
    ContestRig rig({"wubi86"}, "[Client]\r\nEdition=chinese\r\n");
    EXPECT_EQ(rig.mainWindow->login()->windowTitle(), QString("Tavrin软件中文版 - 客户登陆"));
    scriptLogin(rig.server, {contestText(100), 400});
    ASSERT_TRUE(rig.login());
    EXPECT_EQ(rig.mainWindow->totalpage->bytes(), QByteArray("1"));
    EXPECT_TRUE(rig.modals.boxes.isEmpty());
}

// Four is the edge of the tolerance: 425 and 417 are accepted for a text of 421 bytes, while the
// refusal table announces 105 for 100 bytes and must fail. The login is written out step by step
// so that message 15 can carry a length different from the real one.
TEST(Contest, AnnouncedLengthOffByFourIsAccepted) {
    for (const int off : {4, -4}) {
        ContestRig rig;
        const QByteArray text = contestText(421);
        rig.server.serveText({text, 400});
        rig.server.expect(msg(1, "6.3.0")).send(msg(1, "1")).expect(kIdentify).send(msg(2, "1"));
        rig.server.expect(msg(6, "0")).send(msg(3)).expect(msg(7, kAddress)).send(msg(7, "600\xA1\xAC"));
        rig.server.expect(msg(15, kAddress)).send(msg(15, QByteArray::number(text.size() + off)));
        EXPECT_TRUE(rig.login()) << off;
        EXPECT_EQ(rig.mainWindow->totalpage->bytes(), "2") << off;
        EXPECT_EQ(rig.server.problems, QStringList()) << off;
    }
}

// One row of the refusal table. The texts are compared exactly, including the number of spaces in
// the button caption and whether the colon is the ASCII or the full-width one.
struct Refusal {
    const char *name;
    std::function<void(ScriptedServer &)> script;
    const char *message; // the one message box, in display text
    const char *caption;
    const char *loginCaption; // the login button afterwards; empty when the program ends
};

TEST(Contest, RefusedLoginsSayWhyAndReturnToTheLoginWindow) {
    const char *transferError = "\r信息提示:\r\r　　网络传输过程中出现错误，请重新登陆系统！　　\r\r";
    // Stops where the client asks for its settings, so that each case can send its own answer to
    // message 7.
    const auto upToSettings = [](ScriptedServer &server, const TextPlan &plan) {
        server.serveText(plan);
        server.expect(msg(1, "6.3.0")).send(msg(1, "1")).expect(kIdentify).send(msg(2, "1"));
        server.expect(msg(6, "0")).send(msg(3)).expect(msg(7, kAddress));
    };
    // The first row answers the version with "01", which must be refused although it equals 1 as a
    // number: the answer is compared as text.
    const QList<Refusal> refusals = {
        {"version refused",
         [](ScriptedServer &server) { server.expect(msg(1, "6.3.0")).send(msg(1, "01")); },
         "\r信息提示:\r\r　　你的客户版本不符合服务器版本，需要更新客户端！　　 ", "专用网络Tavrin软件", "  登   陆"},
        {"login refused with a reason",
         [](ScriptedServer &server) {
             server.expect(msg(1, "6.3.0")).send(msg(1, "1")).expect(kIdentify).send(msg(5, gb("编号不在名单中")));
         },
         "\r信息提示：\r\r　编号不在名单中　　", "网络Tavrin软件", "  登  陆"},
        {"input method not installed",
         [&](ScriptedServer &server) {
             upToSettings(server, {contestText(100)});
             server.send(msg(7, gb("600‖智能拼音")));
         },
         "\r信息提示：\r\r　　该机器没有 智能拼音，请安装后再登陆！　　", "网络Tavrin软件", "  登   陆"},
        {"announced length off by 5",
         [&](ScriptedServer &server) {
             upToSettings(server, {contestText(100)});
             server.send(msg(7, "600\xA1\xAC")).expect(msg(15, kAddress)).send(msg(15, "105"));
         },
         transferError, "专用网络Tavrin软件", "  登   陆"},
        {"server drops the transfer mid-way",
         [&](ScriptedServer &server) {
             // The script ends at message 2 because a client whose transfer breaks off must not go
             // on to message 6. The 1000 bytes need three pieces, so the drop leaves the text
             // incomplete.
             server.serveText({contestText(1000), 400, false, false, 1});
             server.expect(msg(1, "6.3.0")).send(msg(1, "1")).expect(kIdentify).send(msg(2, "1"));
         },
         transferError, "专用网络Tavrin软件", "  登   陆"},
        {"text with double-byte characters",
         [&](ScriptedServer &server) {
             // The announced length is the true one, 23 bytes with two for each Chinese character,
             // so the content alone causes the refusal.
             const QByteArray text = "Typing " + gb("打字比赛") + " contest";
             upToSettings(server, {text});
             server.send(msg(7, "600\xA1\xAC")).expect(msg(15, kAddress)).send(msg(15, QByteArray::number(text.size())));
         },
         "\r信息提示:\r\r　　你选择英文比赛软件，但是传输是有中文，请选择正确登陆的系统！　　\r\r", "专用网络Tavrin软件", ""},
    };
    for (const Refusal &refusal : refusals) {
        ContestRig rig;
        refusal.script(rig.server);
        const bool ends = QByteArray(refusal.loginCaption).isEmpty();
        // Waits for the box and for the final state together, as the caption or the end request
        // need not change at the same moment as the box appears.
        rig.login([&] { return !rig.modals.boxes.isEmpty() && (ends ? rig.endRequests > 0 : rig.loginCaption() == gb(refusal.loginCaption)); });
        EXPECT_EQ(rig.server.problems, QStringList()) << refusal.name;
        ASSERT_EQ(rig.modals.boxes.size(), 1) << refusal.name;
        EXPECT_EQ(shown(rig.modals.boxes[0].text), QString::fromUtf8(refusal.message)) << refusal.name;
        EXPECT_EQ(shown(rig.modals.boxes[0].caption), QString::fromUtf8(refusal.caption)) << refusal.name;
        if (ends) {
            EXPECT_GE(rig.endRequests, 1) << refusal.name;
            continue;
        }
        EXPECT_FALSE(rig.connected()) << refusal.name;
        EXPECT_EQ(shown(rig.loginCaption()), QString::fromUtf8(refusal.loginCaption)) << refusal.name;
    }
}

} // namespace
} // namespace tavrin::test
