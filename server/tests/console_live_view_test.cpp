// The console's live view mid-contest, offscreen, against the real engine and simulated clients:
// the roster's clocks and failed logins, the status bar's counts and countdown, and a picture of
// the window for the docs (written to $TAVRIN_SCREENSHOTS/server-console-live.png when that is set).
#include "engine_fixture.h"

#include "console_window.h"
#include "gbk.h"
#include "roster_model.h"

#include <QDir>
#include <QLabel>
#include <QStatusBar>

using namespace tavrin::server;
using tavrin::sim::Score;

namespace {

class ConsoleLiveView : public EngineFixture {
protected:
    // Finds the row by id and returns the cell as displayed. A missing row gives a visible marker
    // instead of an empty string, so a check that a cell is empty cannot pass for want of the row.
    QString shown(const RosterModel &model, const QByteArray &number, int column) const {
        for (int r = 0; r < model.rowCount(); ++r)
            if (model.rowIdAt(r) == row(number)->id)
                return model.data(model.index(r, column), Qt::DisplayRole).toString();
        return QStringLiteral("<no row>");
    }
};

TEST_F(ConsoleLiveView, RosterAndStatusBarShowTheContestAsItRuns) {
    startServer(sampleContestText(), 600);
    ConsoleWindow console(*engine_);
    console.resize(1180, 560);
    console.show();
    auto *model = console.findChild<RosterModel *>();
    ASSERT_NE(model, nullptr);

    const struct {
        QByteArray number, name;
    } people[] = {{"1001", gbk::fromUtf8("李明")}, {"1002", gbk::fromUtf8("王芳")}, {"1003", "Zhao"}, {"1004", "Chen"}};
    std::vector<Client *> clients;
    for (const auto &p : people)
        clients.push_back(readyClient(p.number, p.name, gbk::fromUtf8("三班")));
    // Commands go out only once the last of the four is typing, so that the contest is under way
    // when 1002 is locked and 1003 gets hints.
    ASSERT_TRUE(waitFor([&] { return row("1004") && row("1004")->state == ClientState::Typing; }));
    engine_->sendCommand(TeacherCommand::Lock, {row("1002")->id});
    engine_->sendCommand(TeacherCommand::HintsOn, {row("1003")->id});
    clients[3]->setScore({600, 820, 12});
    clients[3]->submit();
    ASSERT_TRUE(waitFor([&] { return !clients[3]->confirmation().isEmpty(); }));
    // The commands take effect through the clients, so the roster has to be waited for before its
    // counts are compared.
    ASSERT_TRUE(waitFor([&] { return row("1002")->state == ClientState::Locked && row("1003")->hints; }));
    {
        // A client of another version is answered with 0 and goes away at the end of the block.
        // The failed login it leaves is looked for in the roster further down.
        RawControl oldVersion(engine_->controlPort());
        oldVersion.send(wire::VersionCheck, "6.2.9");
        ASSERT_EQ(oldVersion.next(), wire::BuildFrame(wire::VersionCheck, "0"));
    }
    RawControl waiting(engine_->controlPort()); // logged in, the text not yet fetched
    ASSERT_TRUE(waiting.identify("1005", "Sun"));
    const auto statusText = [&] {
        QString text;
        for (QLabel *label : console.statusBar()->findChildren<QLabel *>())
            text += label->text();
        return text;
    };
    // The prefix 9:5 matches 9:50 to 9:59, which gives the setup above about ten seconds of the
    // 600 before the check would miss its moment.
    ASSERT_TRUE(waitFor([&] { return statusText().contains(QStringLiteral("，剩余 9:5")); })) << statusText().toStdString();

    // 1001 and 1003 are typing, 1002 is locked, 1004 has submitted and 1005 waits. The waiting
    // connection must stay in scope until the checks are done, or 1005 would no longer be online.
    const RosterCounts counts = countRoster(engine_->roster().rows());
    EXPECT_EQ(counts.typing, 2);
    EXPECT_EQ(counts.locked, 1);
    EXPECT_EQ(counts.submitted, 1);
    EXPECT_EQ(counts.waiting, 1);

    EXPECT_FALSE(shown(*model, "1001", RosterModel::Elapsed).isEmpty());
    EXPECT_FALSE(shown(*model, "1001", RosterModel::Remaining).isEmpty());
    EXPECT_TRUE(shown(*model, "1005", RosterModel::Elapsed).isEmpty()); // not started
    EXPECT_EQ(shown(*model, "1004", RosterModel::Elapsed), "10:00");      // the seconds it reported
    EXPECT_TRUE(shown(*model, "1004", RosterModel::Remaining).isEmpty());
    EXPECT_EQ(shown(*model, "1003", RosterModel::Hints), QStringLiteral("开"));
    EXPECT_EQ(shown(*model, "1004", RosterModel::Score), "80.8"); // 808 net over the 600 s contest
    // The refused client never sent a number, so shown() cannot find its row; the remarks of all
    // rows are searched instead.
    bool failureShown = false;
    for (int r = 0; r < model->rowCount(); ++r)
        failureShown |= model->data(model->index(r, RosterModel::Remark), Qt::DisplayRole).toString() ==
                        QStringLiteral("登录失败：客户端版本不符");
    EXPECT_TRUE(failureShown);

    // Online is 1 waiting + 2 typing + 1 locked = 4; the submitted client is counted beside it,
    // not in it.
    EXPECT_TRUE(statusText().contains(QStringLiteral("在线 4：等待 1　比赛中 2　已锁定 1　已交卷 1")))
        << statusText().toStdString();

    // Without the variable no file is written. The picture is taken last, when the window has the
    // checked state to show.
    const QByteArray folder = qgetenv("TAVRIN_SCREENSHOTS");
    if (!folder.isEmpty()) {
        QDir().mkpath(QString::fromLocal8Bit(folder));
        EXPECT_TRUE(console.grab().save(QString::fromLocal8Bit(folder) + "/server-console-live.png"));
    }
}

} // namespace
