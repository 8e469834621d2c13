// The main window: its controls, the close refusal, the start, the clock and the submissions
// with the report and the local record they leave.
#include "KorvelImageButton.h"
#include "board_panel.h"
#include "client_ini.h"
#include "frame.h"
#include "gbk.h"
#include "hint_dictionary.h"
#include "message_box.h"
#include "mg_gonggao.h"
#include "mg_login.h"
#include "mg_suoding.h"
#include "myedit.h"
#include "scramble.h"
#include "shell_texts.h"
#include "status_text.h"
#include "test_support.h"
#include "wire_constants.h"

#include <QDir>
#include <QFile>
#include <QLabel>
#include <QLineEdit>
#include <QMessageBox>
#include <QPushButton>
#include <QTest>
#include <gtest/gtest.h>

namespace tavrin {
namespace {

using test::MainFixture;

// Looks the control up by its object name. An unknown name gives an empty rectangle, so the
// comparison fails with that name instead of crashing the test.
QRect placeOf(Tmain &main, const char *name) {
    auto *widget = main.findChild<QWidget *>(name);
    return widget ? widget->geometry() : QRect();
}

TEST(Tmain, EveryControlAtItsPlaceOnTheContestScreen) {
    MainFixture f;
    Tmain &main = *f.main;
    EXPECT_FALSE(main.windowed());
    EXPECT_EQ(main.geometry(), QRect(0, 0, 800, 600));
    // Rectangles are relative to each control's parent, which is why small coordinates repeat
    // between panels. The three panels fill the height without a gap: 41 + 494 + 65 = 600.
    const std::pair<const char *, QRect> places[] = {
        {"topPan", {0, 0, 800, 41}},        {"clientpan", {0, 41, 800, 494}},   {"bottomPan", {0, 535, 800, 65}},
        {"Label1", {192, 3, 434, 26}},      {"Label2", {192, 2, 429, 26}},      {"usertime", {8, 21, 60, 17}},
        {"zztime", {73, 21, 60, 17}},       {"usernumb", {658, 21, 65, 17}},    {"username", {728, 21, 65, 17}},
        {"Edit1", {152, 16, 0, 21}},        {"curflash", {40, 59, 16, 3}},      {"inputhelp", {8, 3, 120, 18}},
        {"currentpa", {8, 9, 60, 17}},      {"totalpage", {73, 9, 60, 17}},     {"StaticText2", {665, 9, 60, 17}},
        {"StaticText1", {733, 9, 60, 17}},  {"submit", {156, 15, 100, 41}},     {"beginks", {330, 15, 100, 41}},
        {"quit", {524, 15, 100, 41}},       {"totaolzishu", {48, 32, 0, 0}},    {"temp", {24, 41, 249, 0}},
    };
    for (const auto &[name, rect] : places)
        EXPECT_EQ(placeOf(main, name), rect) << name;
    // The cover lies over the whole board, above the hint label and the cells.
    EXPECT_EQ(main.imagepan->geometry(), main.clientpan->contentsRect());
    // Qt paints sibling widgets in the order of the children list, so a higher index means lying
    // on top. If the cover came before the hint label, the label would show through it ahead of
    // the start.
    EXPECT_GT(main.clientpan->children().indexOf(main.imagepan), main.clientpan->children().indexOf(main.inputhelp));
    EXPECT_EQ(main.Image1->geometry(), main.imagepan->rect().adjusted(2, 2, -2, -2));
    EXPECT_FALSE(main.Image1->pixmap().isNull());
    EXPECT_EQ(main.Image1->pixmap().size(), QSize(760, 475));
}

TEST(Tmain, CaptionsToTheByte) {
    MainFixture f;
    Tmain &main = *f.main;
    const std::pair<StatusText *, const char *> captions[] = {
        {main.usertime, "剩余时间"},   {main.zztime, "总时间"},       {main.usernumbLabel, "用户编号"},
        {main.usernameLabel, "用户姓名"}, {main.currentpa, "当前页"}, {main.totalpage, "总页数"},
        {main.StaticText2, "正确字"},  {main.StaticText1, "错误字"},  {main.inputhelp, "输入提示打开"},
    };
    for (const auto &[field, caption] : captions)
        EXPECT_EQ(field->bytes(), gbk::fromUtf8(caption)) << caption;
    // Given as raw bytes, this expectation does not depend on gbk::fromUtf8(), so a conversion
    // error cannot cancel itself out on both sides.
    EXPECT_EQ(main.beginks->Caption(), QByteArray("\xBF\xAA\xCA\xBC\xB2\xE2\xCA\xD4"));
    EXPECT_EQ(main.submit->Caption(), gbk::fromUtf8("完成测试"));
    EXPECT_EQ(main.quit->Caption(), gbk::fromUtf8("正常退出"));
    EXPECT_EQ(gbk::fromDisplay(main.Label2->text()), QByteArray("\xD7\xA8\xD3\xC3\xCD\xF8\xC2\xE7Tavrin\xC8\xED\xBC\xFE"));
    EXPECT_EQ(main.Label1->text(), main.Label2->text());
}

TEST(Tmain, WaitsForTheStartAsCreated) {
    MainFixture f;
    Tmain &main = *f.main;
    EXPECT_TRUE(main.beginks->isEnabled());
    EXPECT_EQ(main.beginks->FaceColor(), QColor(213, 209, 201));
    // Only the start button is usable at first. The other two share a different face colour, which
    // marks them as disabled, while the rounding colour is the same for all three.
    for (TKorvelButton *button : {main.submit, main.quit}) {
        EXPECT_FALSE(button->isEnabled());
        EXPECT_EQ(button->FaceColor(), QColor(166, 202, 240));
    }
    for (TKorvelButton *button : {main.beginks, main.submit, main.quit})
        EXPECT_EQ(button->ARoundColor(), QColor(255, 255, 0));
    EXPECT_TRUE(main.temp->isHidden());
    EXPECT_FALSE(main.imagepan->isHidden());
    EXPECT_TRUE(main.inputhelp->isHidden());
    EXPECT_EQ(main.Timer1.interval(), 600);
    EXPECT_EQ(main.Timer2.interval(), 1000);
    // The intervals are set at creation, but both timers stay off until beginksClick() starts a
    // contest.
    EXPECT_FALSE(main.Timer1.isActive() || main.Timer2.isActive());
    EXPECT_TRUE(main.suoding()->lockState().isEmpty());
    EXPECT_EQ(f.endRequests, 0);
}

TEST(Tmain, RefusesToClose) {
    MainFixture f;
    f.main->show();
    // close() returns false when the window ignores the close event; the program ends through its
    // own request, counted in endRequests.
    EXPECT_FALSE(f.main->close());
    EXPECT_TRUE(f.main->isVisible());
}

TEST(Tmain, DamagedPictureResourceGivesADrawnPicture) {
    QTemporaryDir dir;
    QFile broken(dir.filePath("broken.jpg"));
    ASSERT_TRUE(broken.open(QIODevice::WriteOnly));
    broken.write("\xFF\xD8\xFF\xE0 not really a picture");
    broken.close();
    // One path holds a file with a JPEG start but no usable picture, the other names no file at
    // all. Both have to give a pixmap of the same size as the intact picture, so the layout does
    // not depend on the resource.
    for (const QString &path : {broken.fileName(), dir.filePath("missing.jpg")}) {
        MainFixture f(path);
        EXPECT_EQ(f.main->Image1->pixmap().size(), QSize(760, 475));
    }
}

TEST(Tmain, StartWithoutAcceptedTextReturnsToTheLogin) {
    MainFixture f;
    bool loginShown = false;
    // The handler is registered before the click because the login opens modally inside
    // beginksClick(), which returns only once the window is done. Without a handler the test would
    // wait there.
    test::onNextModal<Tlogin>([&loginShown](Tlogin *login) {
        loginShown = true;
        EXPECT_TRUE(login->Button1->isEnabled());
        login->done(QDialog::Rejected);
    });
    f.main->beginksClick();
    EXPECT_TRUE(loginShown);
    // Going back to the login also closes the connection, exactly once, and leaves the cover on
    // the board.
    EXPECT_EQ(f.link->closes, 1);
    EXPECT_FALSE(f.main->ContestRunning());
    EXPECT_FALSE(f.main->imagepan->isHidden());
}

// Brings the window into a running contest: 500 letters of text, a length in seconds passed as
// bytes just as the clock test varies it, then the start button. The text must come first, since
// without accepted text the click leads back to the login.
void start(MainFixture &f, const QByteArray &zztime = "600") {
    test::acceptText(*f.main, QByteArray(500, 'a'));
    f.main->setContestSeconds(zztime);
    f.main->beginksClick();
}

TEST(Tmain, StartUncoversTheBoardAndRunsTheClock) {
    MainFixture f;
    // isVisible() is true only if the parents are shown as well, so the checks on temp and
    // curflash need the main window on the screen. isHidden() would not need it.
    f.main->show();
    start(f);
    Tmain &main = *f.main;
    EXPECT_TRUE(main.ContestRunning());
    EXPECT_TRUE(main.imagepan->isHidden());
    EXPECT_TRUE(main.temp->isVisible());
    EXPECT_FALSE(main.beginks->isEnabled());
    EXPECT_EQ(main.beginks->Caption(), gbk::fromUtf8("正在比赛"));
    EXPECT_EQ(main.beginks->FaceColor(), QColor(192, 220, 192));
    EXPECT_EQ(main.beginks->ARoundColor(), QColor(255, 0, 0));
    EXPECT_TRUE(main.submit->isEnabled());
    EXPECT_FALSE(main.quit->isEnabled());
    EXPECT_EQ(main.currentpa->bytes(), QByteArray("1"));
    // The caption gives way to a count that starts at 0 and goes up: the field shows elapsed
    // seconds, not remaining ones.
    EXPECT_EQ(main.usertime->bytes(), QByteArray("0"));
    EXPECT_EQ(main.StaticText2->bytes(), QByteArray("0"));
    EXPECT_TRUE(main.Timer1.isActive() && main.Timer2.isActive());
    EXPECT_EQ(main.clientpan->SourceCells()[0].bytes, QByteArray("a"));
    ASSERT_EQ(f.link->sent.size(), 1);
    // The start message is frame mark, command 12, separator, an address, separator, frame mark.
    // The literal is split because a hex escape swallows every hex digit after it: written
    // together, the digits 12 would become part of the escape.
    EXPECT_EQ(f.link->sent[0], QByteArray("\xA1\xA4" "12\xA1\xAC" "10.1.2.3\xA1\xAC\xA1\xA4"));
    // The cursor bar blinks with Timer1.
    const bool shown = main.curflash->isVisible();
    // The bar may be in either phase at this moment, so the test compares with the state read just
    // before the tick instead of expecting a fixed one.
    main.Timer1Timer();
    EXPECT_NE(main.curflash->isVisible(), shown);
}

// Runs the clock tick by tick; returns the tick at which a notice window opened (0: none) and
// the notice's submission label.
std::pair<int, QByteArray> tickUntilSubmitted(MainFixture &f, int maxTicks) {
    QByteArray label;
    int tick = 0, openedAt = 0;
    // Holds the pending watch in a QPointer, since it can be gone by the time the loop ends; the
    // pointer then reads null and deleting it does nothing.
    QPointer<QTimer> watch = test::onNextModal<Tchengji>([&](Tchengji *notice) {
        // Runs inside the Timer2Timer() call that opened the notice, so tick still has the number
        // of that call. The loop raises it once more before it stops: with a length of 5 it ends
        // at 6 while openedAt stays 5.
        openedAt = tick;
        label = notice->Label4->bytes();
        notice->confirm("ok");
        notice->Button1Click();
    });
    for (tick = 1; tick <= maxTicks && openedAt == 0; ++tick)
        f.main->Timer2Timer();
    // If no notice appeared, the watch is still waiting and refers to local variables of this
    // function. It has to go before the return, or a later notice would make it write to dead
    // memory.
    delete watch.data();
    return {openedAt, label};
}

TEST(Tmain, ClockSubmitsWhenTheElapsedSecondsReachTheLengthAsNumbers) {
    // The length is compared as a number, so "0300" submits at 300. The first tick already makes
    // the count 1, so a length of 0 is never met; a negative length, letters or a leading space
    // never submit either. The 320 ticks are enough to pass the largest length here.
    const std::pair<const char *, int> cases[] = {{"5", 5}, {"0300", 300}, {"0", 0}, {"-3", 0}, {"abc", 0}, {" 7", 0}};
    for (const auto &[zztime, expectedTick] : cases) {
        MainFixture f;
        start(f, zztime);
        const auto [openedAt, label] = tickUntilSubmitted(f, 320);
        EXPECT_EQ(openedAt, expectedTick) << zztime;
        if (expectedTick == 0) {
            // A length that can't be reached leaves the contest running, and the clock has counted
            // every one of the 320 ticks.
            EXPECT_TRUE(f.main->ContestRunning());
            EXPECT_EQ(f.main->usertime->bytes(), QByteArray("320"));
            continue;
        }
        EXPECT_EQ(label, gbk::fromUtf8("自动提交"));
        EXPECT_FALSE(f.main->ContestRunning());
        EXPECT_FALSE(f.main->Timer1.isActive() || f.main->Timer2.isActive());
        EXPECT_EQ(f.main->usertime->bytes(), QByteArray::number(expectedTick));
        EXPECT_FALSE(f.main->imagepan->isHidden());
    }
}

// The report's payload unscrambled: the seven fields of the plain report.
QByteArrayList reportFields(const QByteArray &message) {
    EXPECT_EQ(wire::FrameCommand(message), int(wire::ResultReport));
    EXPECT_TRUE(message.startsWith("\xA1\xA4" "9\xA1\xAC") && message.endsWith(wire::kFrameMark));
    // The prefix takes 5 bytes: two for the frame mark, one for the digit 9 and two for the
    // separator. The scrambled part after it is at most kScrambleLimit long, so the rest of the
    // message stays out of the plain text.
    QByteArray plain = wire::Unscramble(message.mid(5).left(wire::kScrambleLimit));
    QByteArrayList fields;
    // In the plain report a separator follows every field, the last one included. The loop stops
    // after seven fields or when no separator is left, so a short report gives a shorter list;
    // callers check the size before they index it. end is assigned in the condition before the
    // body uses it.
    for (qsizetype end; fields.size() < 7 && (end = plain.indexOf(wire::kFieldSeparator)) >= 0;) {
        fields << plain.left(end);
        // Removes the field together with its two-byte separator, so the next search starts at the
        // next field.
        plain.remove(0, end + 2);
    }
    return fields;
}

// Fills the login window the way a contestant would and presses its button. Tests that look at the
// report or the local record need this, because number, name and class come from these fields.
void login(MainFixture &f, const char *name, const char *number, const char *klass) {
    f.main->login()->Edit2->setText(QString::fromUtf8(name));
    f.main->login()->Edit3->setText(number);
    f.main->login()->Edit4->setText(QString::fromUtf8(klass));
    f.main->login()->Button1Click();
}

TEST(Tmain, SubmitAskedNoKeepsRunningYesSubmitsOnce) {
    MainFixture f;
    login(f, "李", "1001", "3班");
    start(f);
    // The results are written straight into the status fields instead of being typed, which shows
    // that a submission takes its figures from what these fields display.
    f.main->StaticText2->setBytes("812");
    f.main->StaticText1->setBytes("9");
    f.main->usertime->setBytes("300");
    // The start has already sent its own message; clearing the list makes the counts below refer
    // to submissions alone.
    f.link->sent.clear();

    QByteArray question;
    test::answerNextMessage(QMessageBox::No, &question);
    f.main->submitClick();
    // The whole question is compared byte for byte, including the carriage returns and wide spaces
    // that lay it out in the box.
    EXPECT_EQ(question, QByteArray("\r\xBD\xBB\xBE\xED\xCC\xE1\xCA\xBE\xA3\xBA\r\r\xA1\xA1\xA1\xA1") +
                            gbk::fromUtf8("确认你是否已经考试完成吗？点是将提交成绩！　　\r\r"));
    EXPECT_TRUE(f.main->ContestRunning());
    EXPECT_TRUE(f.link->sent.isEmpty());

    bool noticeExistedAtReport = false;
    // Called during the send, so it captures whether the notice exists at that moment. When the
    // contestant submits, the notice is created before the report goes out, so a quick
    // confirmation finds it. The flag starts false, so the check also fails if nothing is sent.
    f.link->onSend = [&](const QByteArray &) { noticeExistedAtReport = f.main->currentNotice() != nullptr; };
    QByteArray label;
    test::answerNextMessage(QMessageBox::Yes);
    // submitClick() runs through two modal windows in a row, the question and then the notice, and
    // returns after the second. Both answers are therefore arranged beforehand, each for its own
    // kind of window.
    test::onNextModal<Tchengji>([&](Tchengji *notice) {
        label = notice->Label4->bytes();
        // Confirms through the main window, as a server reply would, and the text has to arrive in
        // the notice that is open right now.
        f.main->confirmResult(gbk::fromUtf8("成绩已收到"));
        EXPECT_EQ(notice->resu->bytes(), gbk::fromUtf8("成绩已收到"));
        notice->Button1Click();
    });
    f.main->submitClick();
    EXPECT_EQ(label, gbk::fromUtf8("用户提交"));
    EXPECT_TRUE(noticeExistedAtReport);
    ASSERT_EQ(f.link->sent.size(), 1);
    // Order of the report: number, name, elapsed seconds, correct count, wrong count, length of
    // the text, class. The 500 comes from the text that start() supplied.
    EXPECT_EQ(reportFields(f.link->sent[0]),
              (QByteArrayList{"1001", gbk::fromUtf8("李"), "300", "812", "9", "500", gbk::fromUtf8("3班")}));
    EXPECT_FALSE(f.main->submit->isEnabled());
    EXPECT_EQ(f.main->submit->FaceColor(), QColor(192, 220, 192));
    EXPECT_EQ(f.main->submit->ARoundColor(), QColor(255, 0, 0));
    EXPECT_TRUE(f.main->quit->isEnabled());
    EXPECT_TRUE(f.main->temp->isHidden());
    EXPECT_FALSE(f.main->imagepan->isHidden());

    f.main->submitClick(); // after a submission: nothing, not even the question
    EXPECT_EQ(f.link->sent.size(), 1);
}

TEST(Tmain, EverySubmissionWritesTheLocalRecordAtOnce) {
    MainFixture f;
    login(f, "Li", "1001", "3");
    start(f, "2");
    f.main->StaticText2->setBytes("812");
    f.main->StaticText1->setBytes("9");
    bool recordBeforeNoticeClosed = false;
    test::onNextModal<Tchengji>([&](Tchengji *notice) {
        wire::IniFile ini;
        // The file is read while the notice is still open, so the record can't depend on the
        // contestant closing it. A program killed at this point would lose nothing.
        recordBeforeNoticeClosed = ini.load(f.iniPath);
        const auto stored = ini.value(wire::kClientSection, wire::kCurrentUserKey);
        // The record orders its values differently from the report: number, name, correct, wrong
        // and the elapsed seconds last. The 2 comes from the two ticks below.
        EXPECT_EQ(wire::Unscramble(stored.value_or("")), QByteArray("1001|Li|812|9|2"));
        EXPECT_EQ(ini.value(wire::kServerSection, wire::kServerAddressKey), QByteArray(Tlogin::kDefaultServerAddress));
        notice->confirm("ok");
        notice->Button1Click();
    });
    // With a length of 2 the first tick only counts; the second submits and returns once the
    // handler has closed the notice.
    f.main->Timer2Timer();
    f.main->Timer2Timer();
    EXPECT_TRUE(recordBeforeNoticeClosed);
}

TEST(Tmain, ServerForcedSubmissionReportsBeforeItsNotice) {
    MainFixture f;
    login(f, "Li", "1001", "3");
    start(f);
    f.link->sent.clear();
    // Starts true so that the check below fails both when the notice already exists and when no
    // report is sent at all. The order is the reverse of a submission by the contestant: here the
    // report leaves first.
    bool noticeExistedAtReport = true;
    f.link->onSend = [&](const QByteArray &) { noticeExistedAtReport = f.main->currentNotice() != nullptr; };
    QByteArray label;
    test::onNextModal<Tchengji>([&](Tchengji *notice) {
        label = notice->Label4->bytes();
        // The button counts from 10 to 0 and is released by the eleventh tick.
        for (int i = 0; i < 11; ++i)
            notice->Timer1Timer(); // no confirmation: closable after the countdown all the same
        notice->Button1Click();
    });
    f.main->forceSubmit();
    EXPECT_FALSE(noticeExistedAtReport);
    EXPECT_EQ(label, gbk::fromUtf8("强制提交"));
    ASSERT_EQ(f.link->sent.size(), 1);
    EXPECT_EQ(reportFields(f.link->sent[0]).size(), 7);
    EXPECT_FALSE(f.main->Timer2.isActive());

    // The confirmation comes late (the connection was lost and taken up again): the contestant
    // still sees it, in a notice of the same submission.
    QByteArray lateLabel, lateText, lateHint;
    bool closable = false;
    // The first notice is closed by now, so this handler waits for a new one. It has to carry the
    // label of the original submission, show the late text and be closable at once, with no second
    // countdown.
    test::onNextModal<Tchengji>([&](Tchengji *notice) {
        lateLabel = notice->Label4->bytes();
        lateText = notice->resu->bytes();
        lateHint = notice->Label3->bytes();
        closable = notice->Button1->isEnabled();
        notice->Button1Click();
    });
    f.main->confirmResult("late");
    EXPECT_EQ(lateLabel, gbk::fromUtf8("强制提交"));
    EXPECT_EQ(lateText, QByteArray("late"));
    EXPECT_EQ(lateHint, gbk::fromUtf8("服务器已经正常收取到你的成绩，请核对！"));
    EXPECT_TRUE(closable);

    // Uses a fresh window, because f has been submitted and would open a notice. No handler is
    // registered, so a window opened by mistake would block right here.
    MainFixture never;
    never.main->confirmResult("stray"); // before any submission: nothing to confirm, nothing opens
    EXPECT_EQ(QApplication::activeModalWidget(), nullptr);
}

TEST(Tmain, AfterASubmissionKeystrokesChangeNothing) {
    MainFixture f;
    f.main->show();
    login(f, "Li", "1001", "3");
    start(f);
    // The text consists of the letter a alone, so "a" counts as correct and "b" as wrong. That
    // gives the 1 and 1 which must still stand after the later keystrokes.
    QTest::keyClicks(f.main->temp, "ab");
    test::onNextModal<Tchengji>([&](Tchengji *notice) {
        notice->confirm("ok");
        notice->Button1Click();
    });
    f.main->forceSubmit();
    QTest::keyClicks(f.main->temp, "cdef"); // whatever still reaches the capture control
    EXPECT_EQ(f.main->StaticText2->bytes(), QByteArray("1"));
    EXPECT_EQ(f.main->StaticText1->bytes(), QByteArray("1"));
    // Cell 2 is where "c" would have landed had the board still taken input.
    EXPECT_TRUE(f.main->clientpan->TypedCells()[2].bytes.isEmpty());

    // So the record kept at the end agrees with the report the server got.
    test::answerNextMessage(QMessageBox::Ok);
    // Quitting writes the record again, so a count changed after the submission would end up in
    // the file but not in the report.
    f.main->quitClick();
    const QList<QByteArray> report = reportFields(f.link->sent.last());
    ASSERT_EQ(report.size(), 7);
    wire::IniFile ini;
    ASSERT_TRUE(ini.load(f.iniPath));
    // Rebuilds the record from the report: fields 0, 1, 3, 4 and 2, since the elapsed seconds move
    // to the end. Text length and class are not part of the record.
    EXPECT_EQ(wire::Unscramble(ini.value("Client", "CurrentUser").value_or("")),
              report[0] + "|" + report[1] + "|" + report[3] + "|" + report[4] + "|" + report[2]);
}

TEST(Tmain, EndedFromOutsideARunningContestIsSubmittedAndKept) {
    MainFixture f;
    login(f, "Li", "1001", "3");
    start(f);
    f.main->StaticText2->setBytes("40");
    f.main->StaticText1->setBytes("2");
    f.link->sent.clear();
    // No handler is registered for a question or a notice, so this path has to finish without
    // waiting for anyone; a modal window would stop the test here.
    f.main->endFromOutside();
    ASSERT_EQ(f.link->sent.size(), 1);
    const QList<QByteArray> report = reportFields(f.link->sent[0]);
    ASSERT_EQ(report.size(), 7);
    EXPECT_EQ(report[3], QByteArray("40"));
    EXPECT_FALSE(f.main->ContestRunning());
    EXPECT_FALSE(f.main->Timer2.isActive());
    EXPECT_EQ(f.endRequests, 1);
    wire::IniFile ini;
    ASSERT_TRUE(ini.load(f.iniPath));
    // The last value is 0 because the clock never ticked between start and end.
    EXPECT_EQ(wire::Unscramble(ini.value("Client", "CurrentUser").value_or("")), QByteArray("1001|Li|40|2|0"));

    // Before a contest started there is no result: nothing is sent and no record written.
    MainFixture idle;
    login(idle, "Wu", "1002", "3");
    idle.link->sent.clear();
    idle.main->endFromOutside();
    EXPECT_TRUE(idle.link->sent.isEmpty());
    wire::IniFile idleIni;
    // The result of load() is ignored because the file need not exist; what counts is that no
    // record can be found. The end is requested all the same.
    idleIni.load(idle.iniPath);
    EXPECT_FALSE(idleIni.value("Client", "CurrentUser").has_value());
    EXPECT_EQ(idle.endRequests, 1);
}

// Three levels are nested here: the lock window, the notice of a forced submission inside it, and
// the unlock that arrives while that notice is open. Each modal call waits in its own event loop,
// so the lock can be hidden before showLockWindowModal() has returned.
TEST(Tmain, LockWaitsInItsWindowWhileLaterCommandsAreHandled) {
    MainFixture f;
    start(f);
    // Same order as for a lock command: stop the clock, set the state, then open the window. The
    // window refuses to close only while its state says locked, so the state has to be set before
    // it opens.
    f.main->stopContestClock();
    f.main->setLockState(texts::kLocked);
    bool handledInside = false;
    test::onNextModal<Tsuoding>([&](Tsuoding *lock) {
        EXPECT_FALSE(lock->close());
        // Returning at once matters: a second wait on the same window would leave an inner loop
        // that the single unlock would have to end as well.
        f.main->showLockWindowModal(); // a second lock while locked returns at once, still locked
        EXPECT_TRUE(lock->isVisible());
        EXPECT_EQ(f.main->lockState(), texts::kLocked);
        // A forced submission arrives while locked: it waits in its own notice inside the lock.
        test::onNextModal<Tchengji>([&](Tchengji *notice) {
            // The unlocking state has to come before the close, because a locked window refuses
            // it.
            f.main->setLockState(texts::kUnlocking);
            f.main->closeLockWindow();
            f.main->restartContestClockIfRunning();
            // Read while the notice is still open: the lock must already be gone although its
            // modal call has not returned.
            handledInside = !lock->isVisible();
            notice->confirm("ok");
            notice->Button1Click();
        });
        f.main->forceSubmit();
    });
    f.main->showLockWindowModal();
    EXPECT_TRUE(handledInside);
    // Closing empties the state, so a later lock starts from a clean label.
    EXPECT_TRUE(f.main->lockState().isEmpty());
    EXPECT_FALSE(f.main->Timer2.isActive()); // submitted meanwhile: the clock stays off
}

TEST(Tmain, UnlockWithoutLockRestartsARunningClock) {
    MainFixture f;
    start(f);
    f.main->stopContestClock();
    // An unlock with no lock before it takes the same three steps. The state has to end empty
    // although the window was never shown, and the clock has to run again because the contest was
    // never submitted.
    f.main->setLockState(texts::kUnlocking);
    f.main->closeLockWindow(); // the hidden window: nothing to close, nothing breaks
    f.main->restartContestClockIfRunning();
    EXPECT_TRUE(f.main->lockState().isEmpty());
    EXPECT_TRUE(f.main->Timer2.isActive());
}

TEST(Tmain, QuitKeepsTheRecordSaysGoodbyeAndEnds) {
    MainFixture f;
    login(f, "Li", "1001", "3");
    QByteArrayList said;
    test::onNextModal<QMessageBox>([&](QMessageBox *box) {
        said << test::messageText(box);
        box->done(QMessageBox::Ok);
    });
    f.main->quitClick();
    // A single message means that the record was written; a failed write puts another one in front
    // of the goodbye.
    ASSERT_EQ(said.size(), 1);
    EXPECT_EQ(said[0], gbk::fromUtf8("\r信息提示:\r\r　　正常退出软件，感谢你参与本次活动！　　\r\r"));
    EXPECT_EQ(f.main->quit->ARoundColor(), QColor(255, 0, 0));
    EXPECT_EQ(f.endRequests, 1);
    wire::IniFile ini;
    ASSERT_TRUE(ini.load(f.iniPath));
    // No contest was started, so the last three values are not numbers: the status fields still
    // hold the captions they were created with, and the record copies them as they are.
    EXPECT_EQ(wire::Unscramble(ini.value("Client", "CurrentUser").value_or("")),
              QByteArray("1001|Li|\xD5\xFD\xC8\xB7\xD7\xD6|\xB4\xED\xCE\xF3\xD7\xD6|\xCA\xA3\xD3\xE0\xCA\xB1\xBC\xE4"));
}

TEST(Tmain, QuitWithoutAWritableRecordSaysSoThenGoodbye) {
    MainFixture f;
    // The file is removed first because a folder can't be created where a file has the same name.
    // With the folder in place, opening the path for writing fails on every system and for every
    // user.
    QFile::remove(f.iniPath);
    ASSERT_TRUE(QDir().mkpath(f.iniPath)); // a folder where client.ini should be
    QByteArrayList said;
    // One handler for each expected message, as each handler serves a single window. The failed
    // record is reported first and does not keep the program from ending.
    for (int i = 0; i < 2; ++i)
        test::onNextModal<QMessageBox>([&](QMessageBox *box) {
            said << test::messageText(box);
            box->done(QMessageBox::Ok);
        });
    f.main->quitClick();
    ASSERT_EQ(said.size(), 2);
    EXPECT_EQ(said[0], gbk::fromUtf8("\r信息提示:\r\r　　Client.ini 未保留你的本地记录，感谢你参与本次活动！　　\r\r"));
    EXPECT_EQ(said[1], gbk::fromUtf8("\r信息提示:\r\r　　正常退出软件，感谢你参与本次活动！　　\r\r"));
    EXPECT_EQ(f.endRequests, 1);
}

TEST(Tmain, LoginClosedBeforeConnectingEndsTheProgram) {
    MainFixture f;
    // Without a connection, closing the login leaves nothing to go on with, so the program ends.
    // Once connected, closing the login window is the normal step to the main window and requests
    // no end.
    f.link->connected = false;
    f.main->login()->close();
    EXPECT_EQ(f.endRequests, 1);
    MainFixture connected;
    connected.main->closeLoginWindow();
    EXPECT_EQ(connected.endRequests, 0);
}

TEST(Tmain, CapturedKeystrokesReachTheBoard) {
    MainFixture f;
    f.main->show();
    start(f);
    // The keys go to the hidden capture control, which passes them on to the board. Against a text
    // of only a, the first is correct and the second wrong.
    QTest::keyClicks(f.main->temp, "ab");
    EXPECT_EQ(f.main->clientpan->TypedCells()[0].bytes, QByteArray("a"));
    EXPECT_EQ(f.main->StaticText2->bytes(), QByteArray("1"));
    EXPECT_EQ(f.main->StaticText1->bytes(), QByteArray("1"));
}

TEST(Tmain, HintModeShowsTheHintFromTheDictionaryLoadedAtCreation) {
    MainFixture f;
    f.main->setContestText(gbk::fromUtf8("成绩"));
    f.main->gethan(420);
    f.main->setHintMode(true);
    EXPECT_TRUE(f.main->board().HintMode());
    EXPECT_FALSE(f.main->inputhelp->isHidden());
    // Placing the cursor on the first cell is what makes the label look up a hint, here for the
    // first of the two characters. An empty result would mean that the dictionary was not loaded.
    f.main->board().PlaceCursor(0, 0);
    const QByteArray hint = f.main->inputhelp->bytes();
    EXPECT_FALSE(hint.trimmed().isEmpty()) << "the dictionary resource is not in the program";
    f.main->setHintMode(false);
    EXPECT_TRUE(f.main->inputhelp->isHidden());
}

TEST(Tmain, EveryHintFitsItsLabel) {
    MainFixture f;
    const HintDictionary hints = HintDictionary::fromResource();
    const QFontMetrics metrics(f.main->inputhelp->font());
    ASSERT_EQ(f.main->inputhelp->indent(), 0); // a framed label's automatic indent would take room
    // Width left for the text: the area inside the frame, less the margin on both sides.
    const int room = f.main->inputhelp->contentsRect().width() - f.main->inputhelp->margin() * 2;
    // Runs through the Chinese character area of GB2312: 72 lead bytes times 94 trail bytes, 6768
    // cells. The check is made with the label's real font, so a change of font, width or
    // dictionary shows up here.
    for (int lead = 0xB0; lead <= 0xF7; ++lead)
        for (int trail = 0xA1; trail <= 0xFE; ++trail) {
            // The casts are needed because int values in a braced list would be a narrowing
            // conversion to char, which does not compile.
            const QByteArray cell{static_cast<char>(lead), static_cast<char>(trail)};
            const QString shown = gbk::toDisplay(hints.LookupHint(cell));
            // ASSERT stops at the first hint that is too wide; a wrong font could otherwise
            // produce thousands of failures.
            ASSERT_LE(metrics.horizontalAdvance(shown), room) << shown.toStdString();
        }
}

} // namespace
} // namespace tavrin
