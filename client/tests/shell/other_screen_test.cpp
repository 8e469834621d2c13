// The main window on screens the switch to 800 x 600 did not reach.
#include "KorvelImageButton.h"
#include "board_panel.h"
#include "gbk.h"
#include "test_support.h"

#include <QMessageBox>
#include <QScreen>
#include <gtest/gtest.h>

namespace tavrin {
namespace {

bool onScreen(QSize size) { return QGuiApplication::primaryScreen()->size() == size; }

TEST(OtherScreen, WideScreenRunsAsAnOrdinaryWindowWithTheBoard) {
    // Each test needs a different screen size, so one run executes at most one of them and skips
    // the other.
    if (!onScreen({1024, 768}))
        GTEST_SKIP() << "runs on a 1024 x 768 screen";
    test::MainFixture f;
    EXPECT_TRUE(f.main->windowed());
    // Centred on the screen: (1024 - 800) / 2 = 112 and (768 - 600) / 2 = 84.
    EXPECT_EQ(f.main->geometry(), QRect(112, 84, 800, 600));
    EXPECT_EQ(f.main->beginks->x(), 330);
    EXPECT_EQ(f.main->quit->x(), 524);
    EXPECT_EQ(f.main->clientpan->SourceCells()[419].rect, QRect(40 + 690, 24 + 350, 10, 16));
    EXPECT_EQ(f.endRequests, 0);
}

TEST(OtherScreen, TooSmallScreenSaysSoAndEnds) {
    if (!onScreen({640, 480}))
        GTEST_SKIP() << "runs on a 640 x 480 screen";
    QByteArray said;
    // Armed before the fixture, because the box opens while the fixture's constructor is still
    // running and would otherwise wait for an answer.
    test::answerNextMessage(QMessageBox::Ok, &said);
    test::MainFixture f;
    EXPECT_EQ(said, gbk::fromUtf8("\r信息提示:\r\r　　分辨率也太低了，请设置成800X600再来！　　\r\r"));
    EXPECT_EQ(f.endRequests, 1);
}

} // namespace
} // namespace tavrin
