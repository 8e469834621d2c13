// The console's side of a contest's life, offscreen over the real engine: closing while clients
// are online asks first, a new contest is archived from the menu, retakes show on their row, the
// settings bar shows a contest reopened after a restart.
#include "engine_fixture.h"

#include "console_window.h"
#include "contest_archive.h"
#include "contest_settings_bar.h"
#include "kept_contest.h"
#include "roster_model.h"

#include <QAbstractButton>
#include <QApplication>
#include <QComboBox>
#include <QDialog>
#include <QDir>
#include <QInputDialog>
#include <QLabel>
#include <QMenuBar>
#include <QMessageBox>
#include <QStatusBar>
#include <QTableView>
#include <QTimer>

using namespace tavrin::server;

namespace {

// Answers the next message box with `button` once it is up, noting its text.
class BoxAnswer {
public:
    // A modal box blocks its caller until it is closed, so the answer has to come from a timer
    // that ticks inside the box's own event loop. Create this object before the call that opens
    // the box. It answers one box and then stops, so a second box needs a second object.
    explicit BoxAnswer(QMessageBox::StandardButton button) {
        QObject::connect(&poll_, &QTimer::timeout, [this, button] {
            auto *box = qobject_cast<QMessageBox *>(QApplication::activeModalWidget());
            // No message box is up yet, or another kind of dialog is: the timer keeps running and
            // looks again at the next tick.
            if (!box)
                return;
            // The text is taken before the click, since the click ends the box. The box must offer
            // `button`; QMessageBox::button() gives null for one it lacks.
            text = box->text();
            poll_.stop();
            box->button(button)->click();
        });
        poll_.start(20);
    }
    // Stays empty until a box has been answered, which is how a test can tell that none came.
    QString text;

private:
    QTimer poll_;
};

class ConsoleContest : public EngineFixture {
protected:
    void SetUp() override { keptContestPath_ = keptContestPath(journalPath()); }

    // Matches the whole text, including a trailing "…", and gives null when no entry has it.
    // Callers assert on that or trigger the result directly.
    QAction *menuAction(ConsoleWindow &console, const QString &text) {
        for (QAction *action : console.menuBar()->findChildren<QAction *>())
            if (action->text() == text)
                return action;
        return nullptr;
    }
};

TEST_F(ConsoleContest, ClosingWhileAClientIsOnlineAsksWithTheNumbersAndNoKeepsItOpen) {
    startServer();
    ConsoleWindow console(*engine_);
    console.show();
    readyClient("1001", "Li");
    struct Case {
        QMessageBox::StandardButton answer;
        bool stillOpen;
    };
    // No has to come first: it leaves the window open for the second round, while Yes closes it.
    // Each round makes its own BoxAnswer.
    for (const Case &c : {Case{QMessageBox::No, true}, Case{QMessageBox::Yes, false}}) {
        BoxAnswer answer(c.answer);
        console.close();
        EXPECT_EQ(answer.text, QStringLiteral("还有 1 名考生在线，确定关闭？"));
        EXPECT_EQ(console.isVisible(), c.stillOpen);
    }
}

TEST_F(ConsoleContest, ClosingWithNobodyOnlineAsksNothing) {
    startServer();
    ConsoleWindow console(*engine_);
    console.show();
    BoxAnswer answer(QMessageBox::No); // would keep the window open, if a box came
    console.close();
    EXPECT_FALSE(console.isVisible());
    EXPECT_TRUE(answer.text.isEmpty());
}

TEST_F(ConsoleContest, RetakesShowOnTheirRowAsTheChosenRuleCountsThem) {
    startServer();
    ConsoleWindow console(*engine_);
    auto *model = console.findChild<RosterModel *>();
    ASSERT_NE(model, nullptr);
    // The retake scores lower, 200 after 300, yet counts once the rule is Last, so the second
    // remark follows from the order of submission and not from the score.
    for (int right : {300, 200}) {
        Client *client = readyClient("7", "Ann");
        client->setScore({60, right, 0});
        client->submit();
        // Waiting for the row to go offline as well as for the confirmation keeps the second login
        // under number 7 from overlapping the first.
        ASSERT_TRUE(waitFor([&] { return !client->confirmation().isEmpty() && !row("7")->online; }));
    }
    // Both submissions share one row, whose remark speaks of the latest one.
    ASSERT_EQ(model->rowCount(), 1);
    const auto remark = [&] { return model->data(model->index(0, RosterModel::Remark), Qt::DisplayRole).toString(); };
    EXPECT_EQ(remark(), QStringLiteral("第2次交卷（共2次），不计入"));

    // Takes the counting rule to be the bar's last combo box; one added after it would be driven
    // here instead.
    auto *counting = console.findChild<ContestSettingsBar *>()->findChildren<QComboBox *>().last();
    const int last = counting->findText(countingResultName(CountingResult::Last));
    ASSERT_GE(last, 0);
    counting->setCurrentIndex(last);
    // setCurrentIndex() does not emit activated(), which Qt keeps for a choice made by the user,
    // so the test emits it by hand.
    emit counting->activated(last);
    EXPECT_EQ(engine_->settings().counting, CountingResult::Last);
    EXPECT_EQ(remark(), QStringLiteral("第2次交卷（共2次），计入"));
}

TEST_F(ConsoleContest, NewContestFromTheMenuArchivesAfterAsking) {
    startServer();
    ConsoleWindow console(*engine_);
    Client *client = readyClient("1001", "Li");
    client->setScore({300, 500, 0});
    client->submit();
    ASSERT_TRUE(waitFor([&] { return !client->confirmation().isEmpty(); }));
    QAction *newContest = menuAction(console, QStringLiteral("新比赛…"));
    ASSERT_NE(newContest, nullptr);
    {
        // The inner block ends this poll before the Yes answer is created, so the two can never
        // compete for the same box.
        BoxAnswer no(QMessageBox::No);
        newContest->trigger();
        EXPECT_TRUE(no.text.contains(QStringLiteral("1 份成绩"))) << no.text.toStdString();
    }
    // Refusing must change nothing: the result is still in the engine and no archive has been
    // made.
    EXPECT_EQ(engine_->results().all().size(), 1u);
    EXPECT_TRUE(archivedContests(journalPath()).isEmpty());
    BoxAnswer yes(QMessageBox::Yes);
    newContest->trigger();
    EXPECT_TRUE(engine_->results().all().empty());
    ASSERT_EQ(archivedContests(journalPath()).size(), 1);
    EXPECT_TRUE(QFile::exists(QDir(archivedContests(journalPath())[0]).filePath("results.journal")));
}

TEST_F(ConsoleContest, TheSettingsBarShowsAContestReopenedAfterARestart) {
    startServer();
    // Joins the text of all the bar's labels, so the checks do not depend on which label carries
    // the note.
    const auto barText = [](ConsoleWindow &console) {
        QString text;
        for (QLabel *label : console.findChild<ContestSettingsBar *>()->findChildren<QLabel *>())
            text += label->text();
        return text;
    };
    {
        // The window lives only in this block, so it is gone before the engine it was built on is
        // reset below.
        ConsoleWindow console(*engine_);
        EXPECT_FALSE(barText(console).contains(QStringLiteral("重启后继续")));
    }
    QString error;
    const auto kept = readKeptContest(keptContestPath_, &error);
    ASSERT_TRUE(kept.has_value()) << error.toStdString();
    // Assigning the new engine directly would construct it while the old one still existed,
    // leaving two engines on the same journal path for a moment.
    engine_.reset();
    ServerSetup setup;
    setup.journalPath = journalPath();
    setup.keptContestPath = keptContestPath_;
    engine_ = std::make_unique<Engine>(setup, kept->settings);
    // Reopened before the window is built, so the bar has to show the continued contest from the
    // start and not only after a later change.
    engine_->reopen(*kept);
    ConsoleWindow console(*engine_);
    EXPECT_TRUE(barText(console).contains(QStringLiteral("重启后继续"))) << barText(console).toStdString();
    EXPECT_TRUE(barText(console).contains(kept->started.toLocalTime().toString(QStringLiteral("MM-dd HH:mm"))));
}

// The teacher's word from the menu, on the selected rows: only a flagged result can be accepted,
// any result can be voided, and the status bar says how many were decided.
TEST_F(ConsoleContest, TheMenuDecidesTheResultsOfTheSelectedRows) {
    // The decision records who made it, checked below against "wang", so USER is replaced for this
    // test and put back afterwards.
    const QByteArray user = qgetenv("USER");
    qputenv("USER", "wang");
    startServer();
    ConsoleWindow console(*engine_);
    auto *table = console.findChild<QTableView *>();
    auto *model = console.findChild<RosterModel *>();
    ASSERT_TRUE(table && model);
    // Three characters in the clock's first second is believable; thirty is not.
    for (const auto &[number, right] : {std::pair<QByteArray, int>{"1001", 3}, {"1002", 30}}) {
        Client *client = readyClient(number, "Li" + number);
        client->setScore({0, right, 0});
        client->submit();
        ASSERT_TRUE(waitFor([&] { return !client->confirmation().isEmpty(); }));
    }
    // Goes from the row to its result's sequence number and from there to the engine, so it reads
    // the stored decision and not what the table shows. It needs a number that has already
    // submitted.
    const auto decisionOf = [&](const QByteArray &number) {
        return engine_->resultFor(*row(number)->resultSequence)->decision;
    };
    // Rows are found by id, so the model's order does not matter. Select adds to the selection,
    // hence the clearing first.
    const auto select = [&](std::initializer_list<QByteArray> numbers) {
        table->clearSelection();
        for (const QByteArray &number : numbers)
            for (int i = 0; i < model->rowCount(); ++i)
                if (model->rowIdAt(i) == row(number)->id)
                    table->selectionModel()->select(model->index(i, 0),
                                                    QItemSelectionModel::Select | QItemSelectionModel::Rows);
    };
    QAction *accept = menuAction(console, QStringLiteral("认可所选考生的存疑成绩"));
    QAction *voidResult = menuAction(console, QStringLiteral("作废所选考生的成绩"));
    ASSERT_TRUE(accept && voidResult);
    struct Step {
        QAction *action;
        std::initializer_list<QByteArray> selected;
        QString status;
        Decision after1001, after1002;
    };
    // The steps build on each other. 1001 with 3 right is not flagged, so accepting it alone
    // decides nothing; accepting both decides only 1002; voiding takes both and overrides the
    // acceptance of 1002.
    const Step steps[] = {
        {accept, {"1001"}, QStringLiteral("所选考生没有可裁定的成绩"), Decision::None, Decision::None},
        {accept, {"1001", "1002"}, QStringLiteral("已裁定 1 条成绩"), Decision::None, Decision::Accepted},
        {voidResult, {"1001", "1002"}, QStringLiteral("已裁定 2 条成绩"), Decision::Voided, Decision::Voided},
    };
    for (const Step &step : steps) {
        SCOPED_TRACE(step.status.toStdString());
        select(step.selected);
        step.action->trigger();
        EXPECT_EQ(console.statusBar()->currentMessage(), step.status);
        EXPECT_EQ(decisionOf("1001").kind, step.after1001);
        EXPECT_EQ(decisionOf("1002").kind, step.after1002);
    }
    EXPECT_EQ(decisionOf("1002").by, QStringLiteral("wang"));
    qputenv("USER", user);
    QFile journal(journalPath());
    ASSERT_TRUE(journal.open(QIODevice::ReadOnly));
    // The steps decided 0, 1 and 2 results, which makes 3 entries: voiding 1002 adds a line and
    // leaves its earlier acceptance in place. The leading newline counts only entries that begin a
    // line.
    EXPECT_EQ(journal.readAll().count("\n#decision"), 3) << "each decision kept in the journal";
}

// With retakes the result to decide may be an earlier one: the teacher picks it from the number's
// results, and voiding the one that counted lets the next count.
TEST_F(ConsoleContest, ARowWithRetakesAsksWhichResultToDecide) {
    startServer();
    ConsoleWindow console(*engine_);
    auto *table = console.findChild<QTableView *>();
    for (int right : {30, 3}) { // first beyond belief, then honest
        Client *client = readyClient("7", "Ann");
        client->setScore({0, right, 0});
        client->submit();
        ASSERT_TRUE(waitFor([&] { return !client->confirmation().isEmpty() && !row("7")->online; }));
    }
    // Worked out anew at each call, so the same lambda shows the counted result before and after
    // the voiding.
    const auto counted = [&] { return countingResults(engine_->results().all(), CountingResult::First); };
    ASSERT_EQ(counted().size(), 1u);
    ASSERT_EQ(counted().front()->right, 30);
    table->selectRow(0);

    QStringList offered;
    QString asked;
    QTimer answer;
    // BoxAnswer handles only message boxes, so the choice dialog gets its own poll. It is not
    // stopped after the first answer: a dialog at the later accept would fill `offered` again and
    // be noticed.
    QObject::connect(&answer, &QTimer::timeout, [&] {
        if (auto *choice = qobject_cast<QInputDialog *>(QApplication::activeModalWidget())) {
            offered = choice->comboBoxItems();
            asked = choice->labelText();
            // The first entry is the earlier submission, the one with 30 right.
            choice->setTextValue(offered.value(0));
            choice->accept();
        }
    });
    answer.start(20);
    menuAction(console, QStringLiteral("作废所选考生的成绩"))->trigger();
    EXPECT_EQ(asked, QStringLiteral("考生 7 有 2 份成绩，裁定哪一份？"));
    ASSERT_EQ(offered.size(), 2);
    // Only the beginning is compared, because the reason for the doubt follows it.
    EXPECT_TRUE(offered[0].startsWith(QStringLiteral("第1次交卷（共2次），计入：正确 30，错误 0，用时 0 秒；存疑："))) << offered[0].toStdString();
    EXPECT_EQ(offered[1], QStringLiteral("第2次交卷（共2次），不计入：正确 3，错误 0，用时 0 秒"));
    // Voiding marks the result and keeps it in the list, so the positions still follow the order
    // of submission.
    EXPECT_EQ(engine_->results().all()[0].decision.kind, Decision::Voided);
    EXPECT_EQ(engine_->results().all()[1].decision.kind, Decision::None);
    ASSERT_EQ(counted().size(), 1u);
    EXPECT_EQ(counted().front()->right, 3) << "the retake counts once the first is voided";

    // Only the voided first result is flagged: accepting it needs no choice.
    offered.clear();
    menuAction(console, QStringLiteral("认可所选考生的存疑成绩"))->trigger();
    EXPECT_TRUE(offered.isEmpty());
    // A decision can be replaced: the result voided above now stands as accepted.
    EXPECT_EQ(engine_->results().all()[0].decision.kind, Decision::Accepted);
}

#ifdef PELUND_FIXTURES
// The score module, loaded as the console loads it, shows an archived contest's database: the
// teacher picks the contest, the window lists that file's rows. The module's own database beside
// the program is not what it shows.
TEST_F(ConsoleContest, AnArchivedContestOpensInTheScoreWindow) {
    qunsetenv("TAVRIN_PELUND_PASSWORD");
    startServer();
    const QString folder = QDir(archiveRoot(journalPath())).filePath("2026-12-16 0930 lesson3");
    ASSERT_TRUE(QDir().mkpath(folder));
    // The fixture is copied under the name pelund.dcd inside the contest's folder; the folder's
    // own name is what the choice offers below.
    ASSERT_TRUE(QFile::copy(PELUND_FIXTURES "/sample_scores.mdb", QDir(folder).filePath("pelund.dcd")));
    // What an archive holds besides: the CSV, and the journal, moved there last.
    for (const QString &file : {kArchivedCsvName, QFileInfo(journalPath()).fileName()}) {
        QFile empty(QDir(folder).filePath(file));
        ASSERT_TRUE(empty.open(QIODevice::WriteOnly));
    }
    ConsoleWindow console(*engine_);
    QAction *archived = menuAction(console, QStringLiteral("已归档比赛的成绩…"));
    ASSERT_NE(archived, nullptr);

    QStringList offered;
    // Starts at -1 so that a window that never came differs from one with an empty table.
    int rowsShown = -1;
    QTimer answer;
    // One poll serves the whole chain of dialogs that trigger() opens: first the choice of
    // contest, then the score window.
    QObject::connect(&answer, &QTimer::timeout, [&] {
        QWidget *modal = QApplication::activeModalWidget();
        // The order of the tests matters, since all three kinds are QDialogs. The input dialog is
        // recognised first, the score window by its table, and a message box comes last.
        if (auto *choice = qobject_cast<QInputDialog *>(modal)) {
            offered = choice->comboBoxItems();
            choice->accept();
        } else if (auto *window = qobject_cast<QDialog *>(modal); window && window->findChild<QTableView *>()) {
            rowsShown = window->findChild<QTableView *>()->model()->rowCount();
            window->reject();
        } else if (auto *box = qobject_cast<QMessageBox *>(modal)) {
            // A message box here means the module reported a problem. It is recorded as a failure
            // and dismissed, as trigger() would otherwise keep waiting for it.
            ADD_FAILURE() << box->text().toStdString();
            box->reject();
        }
    });
    answer.start(20);
    archived->trigger();
    EXPECT_EQ(offered, QStringList({"2026-12-16 0930 lesson3"}));
    EXPECT_EQ(rowsShown, 6);
    EXPECT_TRUE(qEnvironmentVariableIsEmpty("TAVRIN_PELUND_DATABASE")) << "named for that one call";
}
#endif

} // namespace
