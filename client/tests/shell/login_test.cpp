/*
 * Drives the login window Tlogin through simulated typing, focus changes and direct button calls,
 * then compares its fields, focus and loginRequested signal with what is expected. Each fixture
 * test gets its own temporary folder, and the window is given the path of a client.ini there,
 * which exists only if the test writes it. Tests that check focus first show the window and wait
 * until it is active, because focusWidget() reports nothing useful before that. The last test
 * needs no window: it checks the length limits and the detection of frame bytes on which the
 * report depends.
 */
#include "gbk.h"
#include "mg_login.h"
#include "report_fields.h"
#include "test_support.h"

#include <QFile>
#include <QKeyEvent>
#include <QLineEdit>
#include <QMessageBox>
#include <QPushButton>
#include <QSignalSpy>
#include <QTemporaryDir>
#include <QTest>
#include <gtest/gtest.h>

namespace tavrin {
namespace {

// Types text character by character, as a keyboard or an input method delivers it.
void type(QWidget *edit, const QString &text) {
    // sendEvent() delivers synchronously, so the field has accepted or dropped one character
    // before the next arrives. The key code is unknown on purpose: the edit has only the event's
    // text to go by, as with input method characters that have no key.
    for (const QChar c : text) {
        QKeyEvent press(QEvent::KeyPress, Qt::Key_unknown, Qt::NoModifier, QString(c));
        QApplication::sendEvent(edit, &press);
    }
}

struct LoginWindow : ::testing::Test {
    QTemporaryDir dir;
    QString iniPath() const { return dir.filePath("client.ini"); }
    void writeIni(const QByteArray &content) {
        QFile file(iniPath());
        // WriteOnly truncates, so a second call replaces the earlier content. A failed ASSERT
        // leaves only this helper, not the calling test. The file is closed when the function
        // returns, so a window created afterwards reads the complete content.
        ASSERT_TRUE(file.open(QIODevice::WriteOnly));
        file.write(content);
    }
};

TEST_F(LoginWindow, LooksAsDesigned) {
    Tlogin login(iniPath());
    EXPECT_EQ(login.size(), QSize(415, 243));
    // Half pixels are dropped: (800 - 415) / 2 = 192.5 gives 192 and (600 - 243) / 2 = 178.5 gives
    // 178.
    EXPECT_EQ(login.pos(), QPoint(192, 178)); // in the middle of the 800 x 600 desktop
    EXPECT_EQ(gbk::fromDisplay(login.windowTitle()), gbk::fromUtf8("Tavrin软件英文版 - 客户登陆"));
    EXPECT_EQ(login.Button1Caption(), gbk::fromUtf8("  登   陆"));
    EXPECT_EQ(gbk::fromDisplay(login.Button2->text()), gbk::fromUtf8("  退   出"));
    EXPECT_EQ(login.Edit1->maxLength(), 15);
}

TEST_F(LoginWindow, TabOrderStartsAtTheNameAndEndsAtTheAddress) {
    Tlogin login(iniPath());
    login.show();
    ASSERT_TRUE(QTest::qWaitForWindowActive(&login));
    // Edit2 stands at both ends to show that the Tab chain is a ring: after Edit1 the focus has to
    // come back to the name.
    QWidget *expected[] = {login.Edit2, login.Edit3, login.Edit4, login.Button1, login.Button2, login.Edit1, login.Edit2};
    for (QWidget *widget : expected) {
        EXPECT_EQ(QApplication::focusWidget(), widget) << qPrintable(widget->objectName());
        QTest::keyClick(QApplication::focusWidget(), Qt::Key_Tab);
    }
}

TEST_F(LoginWindow, EnterWalksToTheNextFieldAndFinallyTheButton) {
    Tlogin login(iniPath());
    login.show();
    ASSERT_TRUE(QTest::qWaitForWindowActive(&login));
    const std::pair<QLineEdit *, QWidget *> steps[] = {
        {login.Edit1, login.Edit2}, {login.Edit2, login.Edit3}, {login.Edit3, login.Edit4}, {login.Edit4, login.Button1}};
    QSignalSpy requests(&login, &Tlogin::loginRequested);
    for (auto [from, to] : steps) {
        // Each step sets its own starting focus, so one broken transition does not make the
        // following steps fail too.
        from->setFocus();
        QTest::keyClick(from, Qt::Key_Return);
        EXPECT_EQ(QApplication::focusWidget(), to) << qPrintable(from->objectName());
    }
    EXPECT_EQ(requests.count(), 0); // Enter in a field never presses the login button
}

TEST_F(LoginWindow, NumberTakesDigitsOnlyAndFieldsStopAtTheirByteLimits) {
    Tlogin login(iniPath());
    type(login.Edit3, "12a3-b4 ");
    EXPECT_EQ(login.number(), QByteArray("1234"));
    // Four digits are already in the field, so only part of the 30 nines fits. The size has to end
    // exactly at the limit, neither refusing the whole input nor passing it.
    type(login.Edit3, QString(30, '9'));
    EXPECT_EQ(login.number().size(), kNumberMaxBytes);
    // Name: 15 GBK bytes, so seven Chinese characters and one ASCII letter.
    type(login.Edit2, QString::fromUtf8("李李李李李李李李李"));
    // Seven characters take 14 bytes and an eighth would need 16, so it is refused whole instead
    // of being cut in half. One byte is left: "a" fills it and "b" is dropped.
    type(login.Edit2, "ab");
    EXPECT_EQ(login.name(), gbk::fromUtf8("李李李李李李李a"));
    type(login.Edit4, QString(60, 'c'));
    EXPECT_EQ(login.className().size(), kClassMaxBytes);
}

TEST_F(LoginWindow, EmptyFieldsTakeTheFocusInOrder) {
    Tlogin login(iniPath());
    login.show();
    ASSERT_TRUE(QTest::qWaitForWindowActive(&login));
    QSignalSpy requests(&login, &Tlogin::loginRequested);
    struct Case {
        const char *name, *number, *klass;
        QLineEdit *focus;
    } cases[] = {{"", "", "", login.Edit2}, {"Li", "", "3", login.Edit3}, {"Li", "7", "", login.Edit4}};
    for (const Case &c : cases) {
        login.Edit2->setText(c.name);
        login.Edit3->setText(c.number);
        login.Edit4->setText(c.klass);
        login.Button1Click();
        EXPECT_EQ(QApplication::focusWidget(), c.focus);
    }
    EXPECT_EQ(requests.count(), 0);
}

TEST_F(LoginWindow, RefusesFrameCharactersSayingWhy) {
    Tlogin login(iniPath());
    QSignalSpy requests(&login, &Tlogin::loginRequested);
    // In GBK these two characters are the byte pairs A1 A4 and A1 AC, which mark frames and
    // separate fields on the wire; inside a name they would split the report in the wrong place.
    for (const char *bad : {"Li·Si", "3‖1"}) {
        login.Edit2->setText(QString::fromUtf8(bad));
        login.Edit3->setText("7");
        login.Edit4->setText("3");
        QByteArray said;
        // The answer has to be arranged before the click, because the message box blocks inside
        // Button1Click().
        test::answerNextMessage(QMessageBox::Ok, &said);
        login.Button1Click();
        EXPECT_TRUE(said.contains(gbk::fromUtf8("不能含有“·”或“‖”"))) << bad;
        EXPECT_TRUE(login.Button1->isEnabled());
    }
    EXPECT_EQ(requests.count(), 0);
}

TEST_F(LoginWindow, LoginHandsOverTheFieldsAndWaits) {
    writeIni("[Server]\r\nIP=192.168.7.20\r\n");
    Tlogin login(iniPath());
    QSignalSpy requests(&login, &Tlogin::loginRequested);
    login.Edit2->setText(QString::fromUtf8("李"));
    login.Edit3->setText("1001");
    login.Edit4->setText("3");
    login.Button1Click();
    // ASSERT rather than EXPECT, since requests[0] below would be out of range without a signal.
    ASSERT_EQ(requests.count(), 1);
    EXPECT_EQ(requests[0][0].toByteArray(), gbk::fromUtf8("李"));
    EXPECT_EQ(requests[0][1].toByteArray(), QByteArray("1001"));
    EXPECT_EQ(requests[0][2].toString(), QString("192.168.7.20"));
    EXPECT_EQ(login.Button1Caption(), gbk::fromUtf8("正在..."));
    EXPECT_FALSE(login.Button1->isEnabled());
}

TEST_F(LoginWindow, ServerAddressFromClientIniOrTheDefault) {
    // Section and key match without regard to case, and spaces around the equals sign are ignored.
    // A missing key, bytes outside ASCII or the 18-character address in the last row lead to the
    // default.
    struct Case {
        QByteArray ini;
        const char *address;
    } cases[] = {
        {"[Server]\nIP=10.0.0.7\n", "10.0.0.7"},
        {"[server]\r\nip = contest-host\r\n", "contest-host"},
        {"[Client]\nCurrentUser=x\n", Tlogin::kDefaultServerAddress},
        {QByteArray("\x00\xFF[Server\nIP\n=\xB3\n", 14), Tlogin::kDefaultServerAddress},
        {"[Server]\nIP=\xB3\xC9\xBC\xA8\n", Tlogin::kDefaultServerAddress},
        {"[Server]\nIP=1234567890.1234567\n", Tlogin::kDefaultServerAddress},
    };
    for (const Case &c : cases) {
        writeIni(c.ini);
        Tlogin login(iniPath());
        EXPECT_EQ(login.serverAddress(), QByteArray(c.address)) << c.ini.toHex().constData();
    }
    Tlogin missing(dir.filePath("none/client.ini"));
    EXPECT_EQ(missing.serverAddress(), QByteArray(Tlogin::kDefaultServerAddress));
    Tlogin unreadable(dir.path()); // a folder where the file should be
    EXPECT_EQ(unreadable.serverAddress(), QByteArray(Tlogin::kDefaultServerAddress));
}

TEST(ReportFields, ThePlainReportAlwaysFitsTheScrambledLimit) {
    // Worst case of the plain report: three text fields at their limits, four counts at their most
    // digits, and a two-byte separator after each of the seven fields, 14 bytes together.
    EXPECT_LE(kNumberMaxBytes + kNameMaxBytes + kClassMaxBytes + 4 * kCountMaxDigits + 2 * 7, 100);
    EXPECT_TRUE(holdsFrameBytes("a\xA1\xA4"));
    EXPECT_TRUE(holdsFrameBytes("\xA1\xAC"));
    EXPECT_TRUE(holdsFrameBytes("\xB0\xA1\xAC\xC1")); // across a character boundary still breaks a reader
    EXPECT_FALSE(holdsFrameBytes(gbk::fromUtf8("李四 3班")));
}

} // namespace
} // namespace tavrin
