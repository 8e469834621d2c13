// The score notice, the lock window and the splash.
#include "gbk.h"
#include "message_box.h"
#include "mg_gonggao.h"
#include "mg_suoding.h"
#include "mg_welcome.h"
#include "shell_texts.h"
#include "status_text.h"
#include "test_support.h"

#include <QMessageBox>
#include <QPushButton>
#include <QScreen>
#include <QTest>
#include <gtest/gtest.h>

namespace tavrin {
namespace {

QByteArray captionOf(QPushButton *button) { return gbk::fromDisplay(button->text()); }
const QByteArray kClose = gbk::fromUtf8("关  闭");

TEST(Tchengji, LooksAsDesigned) {
    Tchengji notice(nullptr);
    // In the middle of an 800 x 600 desktop: (800 - 536) / 2 = 132, and (600 - 319) / 2 = 140.5 is
    // cut to 140.
    EXPECT_EQ(notice.geometry(), QRect(132, 140, 536, 319));
    EXPECT_EQ(gbk::fromDisplay(notice.windowTitle()), gbk::fromUtf8("成绩返回公告"));
    EXPECT_EQ(notice.Label1->bytes(), gbk::fromUtf8("  成绩返回公告  "));
    EXPECT_EQ(notice.Label3->bytes(), gbk::fromUtf8("如果无任何返回结果,请联系管理员本地回收成绩"));
    EXPECT_EQ(notice.resu->size(), QSize(505, 180));
    EXPECT_TRUE(notice.resu->bytes().isEmpty());
    EXPECT_EQ(notice.Timer1.interval(), 600);
    EXPECT_TRUE(notice.Timer1.isActive());
}

TEST(Tchengji, CountsDownFromTenAtEveryTickThenCloses) {
    Tchengji notice(nullptr);
    // Eleven rounds, since the button stays disabled while it shows 0 as well. The ticks are
    // called by hand and no event loop runs in between, so the real timer can't add one of its
    // own.
    for (int shown = 10; shown >= 0; --shown) {
        EXPECT_EQ(captionOf(notice.Button1), QByteArray::number(shown));
        EXPECT_FALSE(notice.Button1->isEnabled());
        notice.Timer1Timer();
    }
    EXPECT_EQ(captionOf(notice.Button1), kClose); // the eleventh tick
    EXPECT_TRUE(notice.Button1->isEnabled());
    EXPECT_FALSE(notice.Timer1.isActive());
}

TEST(Tchengji, ConfirmationEndsTheCountdownAtOnce) {
    Tchengji notice(nullptr);
    // Two ticks bring the button to 8, so the confirmation arrives in the middle of the countdown
    // and has to end it without the remaining ticks.
    notice.Timer1Timer();
    notice.Timer1Timer();
    const QByteArray serverText("1001 \xB3\xC9\xBC\xA8 OK\xFF", 12); // kept byte for byte, even invalid GBK
    notice.confirm(serverText);
    EXPECT_EQ(notice.resu->bytes(), serverText);
    EXPECT_EQ(notice.Label3->bytes(), gbk::fromUtf8("服务器已经正常收取到你的成绩，请核对！"));
    EXPECT_EQ(captionOf(notice.Button1), kClose);
    EXPECT_TRUE(notice.Button1->isEnabled());
    EXPECT_FALSE(notice.Timer1.isActive());
}

TEST(Tchengji, OnlyItsButtonClosesItAndHidesTheCaptureControl) {
    QWidget capture;
    capture.show();
    // Allocated on the heap because WA_DeleteOnClose makes the dialog delete itself; on the stack
    // it would be destroyed twice. After exec() only the QPointer may be used.
    auto *notice = new Tchengji(&capture);
    notice->setAttribute(Qt::WA_DeleteOnClose);
    QPointer<Tchengji> alive(notice);
    bool refused = false;
    test::onNextModal<Tchengji>([&refused](Tchengji *shown) {
        refused = !shown->close();
        // Escape is tried separately from close(): QDialog turns it into reject(), which does not
        // pass through the close event, so refusing one does not refuse the other.
        QTest::keyClick(shown, Qt::Key_Escape);
        refused = refused && shown->isVisible();
        for (int i = 0; i < 11; ++i)
            shown->Timer1Timer();
        // click() does nothing on a disabled button, so the eleven ticks before it are needed to
        // release it.
        shown->Button1->click();
    });
    notice->exec();
    EXPECT_TRUE(refused);
    EXPECT_FALSE(capture.isVisible());
    EXPECT_TRUE(alive.isNull()); // freed when closed
}

TEST(Tsuoding, CoversTheScreenWithItsMessages) {
    Tsuoding lock;
    // Compared with the real screen, not with 800 x 600, because the lock has to cover everything
    // whatever the resolution.
    EXPECT_EQ(lock.geometry(), QGuiApplication::primaryScreen()->geometry());
    EXPECT_EQ(gbk::fromDisplay(lock.windowTitle()), gbk::fromUtf8("服务端锁定客户"));
    EXPECT_EQ(lock.Label1->bytes(), gbk::fromUtf8("被网络管理员锁定为暂停状态"));
    EXPECT_EQ(lock.Label2->bytes(), gbk::fromUtf8("请到考试主机处说明情况!"));
    EXPECT_TRUE(lock.lockState().isEmpty());
}

TEST(Tsuoding, ClosesOnlyAfterUnlockAndEmptiesItsLabel) {
    Tsuoding lock;
    lock.setLockState(texts::kLocked);
    bool stayedWhileLocked = false;
    test::onNextModal<Tsuoding>([&](Tsuoding *shown) {
        shown->close();
        QTest::keyClick(shown, Qt::Key_Escape);
        stayedWhileLocked = shown->isVisible();
        // The same close() that was refused a moment ago now succeeds, so the state label alone
        // decides. Without this change showModalLocked() would never return.
        shown->setLockState(texts::kUnlocking);
        shown->close();
    });
    lock.showModalLocked();
    EXPECT_TRUE(stayedWhileLocked);
    EXPECT_FALSE(lock.isVisible());
    EXPECT_TRUE(lock.lockState().isEmpty());
}

TEST(Tsuoding, StaysAboveWindowsThatAppearWhileLocked) {
    Tsuoding lock;
    lock.setLockState(texts::kLocked);
    QWidget *activeAfter = nullptr;
    test::onNextModal<Tsuoding>([&](Tsuoding *shown) {
        auto *other = new QWidget(nullptr, Qt::Window);
        other->show();
        other->activateWindow();
        QTest::qWait(50); // let the lock take the front back
        // Read before the other window is deleted; afterwards the lock would be in front anyway
        // and the check would prove nothing.
        activeAfter = QApplication::activeWindow();
        delete other;
        shown->setLockState(texts::kUnlocking);
        shown->close();
    });
    lock.showModalLocked();
    EXPECT_EQ(activeAfter, &lock);
}

// The exception to the rule above: a message box or notice opened during the lock must get the
// front. If the lock took it back, the contestant could not answer, and the code waiting for that
// answer would hang.
TEST(Tsuoding, WhatTheContestantMustAnswerComesAboveTheLock) {
    Tsuoding lock;
    lock.setLockState(texts::kLocked);
    bool boxInFront = false;
    bool noticeInFront = false;
    QWidget hiddenCapture;
    test::onNextModal<Tsuoding>([&](Tsuoding *shown) {
        test::onNextModal<QMessageBox>([&](QMessageBox *box) {
            // Gives the lock time to try to take the front back, so the check sees the settled
            // order and not the first moment after opening.
            QTest::qWait(50);
            boxInFront = QApplication::activeWindow() == box;
            box->done(QMessageBox::Ok);
        });
        ShowMessageBox(nullptr, MessageIcon::Warning, "caption", "text");
        // Lives on the stack, so it is not marked to delete itself on closing as in the test
        // above.
        Tchengji notice(&hiddenCapture);
        test::onNextModal<Tchengji>([&](Tchengji *open) {
            QTest::qWait(50);
            noticeInFront = QApplication::activeWindow() == open;
            open->confirm("ok");
            open->Button1Click();
        });
        notice.exec();
        // Only now, with the box and the notice both answered, is the lock released; this ends the
        // outer showModalLocked().
        shown->setLockState(texts::kUnlocking);
        shown->close();
    });
    lock.showModalLocked();
    EXPECT_TRUE(boxInFront);
    EXPECT_TRUE(noticeInFront);
}

TEST(Twelcome, ClosesWhenItsTimeHasComeOrOnAClick) {
    Twelcome splash;
    EXPECT_EQ(splash.geometry(), QRect(82, 89, 636, 422));
    EXPECT_EQ(splash.Timer1.interval(), 3000);
    EXPECT_TRUE(splash.Timer1.isActive());
    EXPECT_TRUE(splash.windowFlags() & Qt::FramelessWindowHint);
    splash.Timer1Timer(); // the three seconds ran out before it was shown: it closes at once
    // No handler is registered, so exec() has to return by itself. A close request made before the
    // window was shown must therefore be remembered, or the splash would stay until its timer ran
    // out.
    EXPECT_EQ(splash.exec(), QDialog::Accepted);

    Twelcome clicked;
    // The click goes to the picture, not to the dialog, so it has to be passed on from there. It
    // ends with the same result as the timer.
    test::onNextModal<Twelcome>([](Twelcome *shown) { QTest::mouseClick(shown->Image1, Qt::LeftButton); });
    EXPECT_EQ(clicked.exec(), QDialog::Accepted);
}

} // namespace
} // namespace tavrin
