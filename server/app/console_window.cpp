/*
 * The teacher's main window over a ContestEngine: it holds widgets and dialogs, while roster,
 * results and settings stay in the engine. Menu entries and command buttons gather a selection, a
 * path or a confirmation and then call the engine or an export function, reporting success in the
 * status bar or log and failure in a message box. In the other direction, engine and roster
 * signals feed the log and, through a short timer, the line of counts.
 */
#include "console_window.h"

#include "closing_question.h"
#include "contest_settings_bar.h"
#include "csv_export.h"
#include "gbk.h"
#include "module_host.h"
#include "ranking_workbook.h"
#include "result_choice.h"
#include "results_board.h"
#include "roster_model.h"
#include "save_path.h"

#include <QCheckBox>
#include <QCloseEvent>
#include <QDateTime>
#include <QDir>
#include <QFileDialog>
#include <QHBoxLayout>
#include <QHeaderView>
#include <QInputDialog>
#include <QLabel>
#include <QMenuBar>
#include <QMessageBox>
#include <QPlainTextEdit>
#include <QPushButton>
#include <QSplitter>
#include <QStatusBar>
#include <QTableView>
#include <QTimer>
#include <QVBoxLayout>

namespace tavrin::server {

// The model and the counting timer are given this window as parent. The other widgets start
// without one and get it when a layout, the splitter or the status bar takes them in; toAll_ is
// placed by buildCommandBar().
ConsoleWindow::ConsoleWindow(ContestEngine &engine, QWidget *parent)
    : QMainWindow(parent), engine_(engine), settingsBar_(new ContestSettingsBar(engine)),
      model_(new RosterModel(engine, this)), table_(new QTableView), toAll_(new QCheckBox(QStringLiteral("发给全部考生"))),
      log_(new QPlainTextEdit), counts_(new QLabel), countsTimer_(new QTimer(this)) {
    setWindowTitle(QStringLiteral("Tavrin 比赛服务器"));
    resize(1000, 720);

    table_->setModel(model_);
    table_->setSelectionBehavior(QAbstractItemView::SelectRows);
    table_->setSelectionMode(QAbstractItemView::ExtendedSelection);
    table_->setEditTriggers(QAbstractItemView::NoEditTriggers);
    table_->verticalHeader()->setDefaultSectionSize(22);
    table_->horizontalHeader()->setStretchLastSection(true);
    table_->setAlternatingRowColors(true);
    // Widths can be set only after setModel(), since the header has no columns until then.
    const std::pair<int, int> widths[] = {{RosterModel::Number, 60}, {RosterModel::Name, 80}, {RosterModel::Class, 90},
                                          {RosterModel::Address, 100}, {RosterModel::State, 110},
                                          {RosterModel::Elapsed, 64}, {RosterModel::Remaining, 64}, {RosterModel::Command, 80},
                                          {RosterModel::Hints, 40}, {RosterModel::Speed, 70}, {RosterModel::Accuracy, 70},
                                          {RosterModel::Score, 60}};
    for (const auto &[column, width] : widths)
        table_->setColumnWidth(column, width);
    log_->setReadOnly(true);
    // Beyond 5000 lines the oldest are dropped, so a long contest can't grow the log without
    // limit.
    log_->setMaximumBlockCount(5000);

    auto *splitter = new QSplitter(Qt::Vertical);
    splitter->addWidget(table_);
    splitter->addWidget(log_);
    // Extra height is shared 3 to 1 between the roster and the log.
    splitter->setStretchFactor(0, 3);
    splitter->setStretchFactor(1, 1);

    auto *central = new QWidget;
    auto *layout = new QVBoxLayout(central);
    layout->setContentsMargins(0, 0, 0, 0);
    layout->addWidget(settingsBar_);
    layout->addWidget(buildCommandBar());
    layout->addWidget(splitter, 1);
    setCentralWidget(central);
    buildMenus();
    // An ordinary status bar widget, so a temporary showMessage() covers the counts until it times
    // out. The journal path is added as a permanent widget and stays visible.
    statusBar()->addWidget(counts_, 1);
    statusBar()->addPermanentWidget(new QLabel(QStringLiteral("成绩日志：%1").arg(engine.results().journalPath())));

    connect(&engine, &ContestEngine::event, this, &ConsoleWindow::appendLog);
    // Counting walks every row; with hundreds of clients it runs a few times a second, not per change.
    countsTimer_->setSingleShot(true);
    countsTimer_->setInterval(200);
    connect(countsTimer_, &QTimer::timeout, this, &ConsoleWindow::updateCounts);
    // A running timer is left alone rather than restarted: restarting on each change would push
    // the count back for as long as changes keep coming. Fifty changes within 200 ms thus lead to
    // one count, at most 200 ms after the first of them.
    const auto later = [this] {
        if (!countsTimer_->isActive())
            countsTimer_->start();
    };
    connect(&engine.roster(), &Roster::rowChanged, this, later);
    connect(&engine.roster(), &Roster::rowInserted, this, later);
    connect(&engine.roster(), &Roster::rowRemoved, this, later);
    connect(&engine, &ContestEngine::event, this, later); // also shows the ports once listening
    auto *contestClock = new QTimer(this); // the contest's countdown moves on its own
    connect(contestClock, &QTimer::timeout, this, &ConsoleWindow::updateCounts);
    // Runs beside the 200 ms timer because elapsed and remaining time change even when no row
    // does.
    contestClock->start(1000);
    updateCounts();
}

// The contest menu acts on this contest and its results, the module menu opens the score windows
// and web publishing. Text file entries go straight to the settings bar, which therefore has to
// exist before this runs.
void ConsoleWindow::buildMenus() {
    QMenu *contest = menuBar()->addMenu(QStringLiteral("比赛(&C)"));
    contest->addAction(QStringLiteral("打开比赛文本…"), settingsBar_, &ContestSettingsBar::chooseTextFile);
    contest->addAction(QStringLiteral("使用示例文本"), settingsBar_, &ContestSettingsBar::useSampleText);
    contest->addSeparator();
    contest->addAction(QStringLiteral("导出成绩 (CSV)…"), this, &ConsoleWindow::exportCsv);
    contest->addAction(QStringLiteral("导出成绩排名 (Excel)…"), this, &ConsoleWindow::exportRanking);
    contest->addAction(QStringLiteral("导入考生本地成绩 (client.ini)…"), this, &ConsoleWindow::importLocalRecords);
    contest->addSeparator();
    contest->addAction(QStringLiteral("认可所选考生的存疑成绩"), this, [this] { decideSelected(Decision::Accepted); });
    contest->addAction(QStringLiteral("作废所选考生的成绩"), this, [this] { decideSelected(Decision::Voided); });
    contest->addSeparator();
    contest->addAction(QStringLiteral("新比赛…"), this, &ConsoleWindow::startNewContest);
    contest->addSeparator();
    // Goes through close(), so leaving by the menu meets the same question in closeEvent() as
    // closing the window.
    contest->addAction(QStringLiteral("退出"), this, &QWidget::close);
    QMenu *modules = menuBar()->addMenu(QStringLiteral("模块(&M)"));
    modules->addAction(QStringLiteral("成绩处理…"), this, &ConsoleWindow::openScoreWindow);
    modules->addAction(QStringLiteral("已归档比赛的成绩…"), this, &ConsoleWindow::openArchivedScoreWindow);
    modules->addAction(QStringLiteral("网页发布…"), this, &ConsoleWindow::startWebPublishing);
}

// Makes one button per command, each leading to send(). The returned widget has no parent yet; the
// caller's layout takes it over.
QWidget *ConsoleWindow::buildCommandBar() {
    auto *bar = new QWidget;
    auto *layout = new QHBoxLayout(bar);
    layout->setContentsMargins(6, 0, 6, 0);
    layout->addWidget(new QLabel(QStringLiteral("指令：")));
    for (TeacherCommand command : {TeacherCommand::Lock, TeacherCommand::Unlock, TeacherCommand::HintsOn,
                                   TeacherCommand::HintsOff, TeacherCommand::ForceSubmit, TeacherCommand::Restart}) {
        auto *button = new QPushButton(commandName(command));
        // The command is captured by value, since the loop variable is gone by the time a button
        // is clicked.
        connect(button, &QPushButton::clicked, this, [this, command] { send(command); });
        layout->addWidget(button);
    }
    layout->addWidget(toAll_);
    layout->addStretch(1);
    return bar;
}

// Sends to the selected rows, or with the box ticked to everyone, which is expressed as an empty
// list of row ids.
void ConsoleWindow::send(TeacherCommand command) {
    QList<int> rowIds;
    if (!toAll_->isChecked()) {
        for (const QModelIndex &index : table_->selectionModel()->selectedRows())
            rowIds << model_->rowIdAt(index.row());
        // Has to stop here: an empty list passed on would look the same as a command for everyone.
        if (rowIds.isEmpty()) {
            statusBar()->showMessage(QStringLiteral("请先选择考生，或勾选“发给全部考生”"), 4000);
            return;
        }
    }
    // Forced submission and restart are confirmed only when they go to everyone; for a selection
    // they are sent at once.
    const bool drastic = command == TeacherCommand::ForceSubmit || command == TeacherCommand::Restart;
    if (drastic && toAll_->isChecked() &&
        QMessageBox::question(this, commandName(command), QStringLiteral("确定对全部考生执行“%1”吗？").arg(commandName(command))) !=
            QMessageBox::Yes)
        return;
    engine_.sendCommand(command, rowIds);
}

// The teacher's word on the results of the selected rows, kept in the journal with the
// console's user and the time. Only a flagged result needs accepting; any result can be voided.
// A row whose number has several such results asks which one.
void ConsoleWindow::decideSelected(Decision kind) {
    // The name recorded with the decision: USER if set, otherwise USERNAME, otherwise the word for
    // teacher.
    const QString by = qEnvironmentVariable("USER", qEnvironmentVariable("USERNAME", QStringLiteral("教师")));
    int decided = 0;
    QStringList failures;
    for (const QModelIndex &index : table_->selectionModel()->selectedRows()) {
        // A view row is turned into a row id and looked up in the roster. If the row is gone or
        // has no result, `shown` stays null, the candidates are empty and the row is passed over.
        const RosterRow *row = engine_.roster().find(model_->rowIdAt(index.row()));
        const ResultRecord *shown = row && row->resultSequence ? engine_.resultFor(*row->resultSequence) : nullptr;
        const auto candidates = shown ? decidableResults(engine_.results(), *shown, kind) : std::vector<const ResultRecord *>{};
        // One candidate is taken without asking. With none, chooseResult() returns null without a
        // dialog; with two or more it asks, and cancelling skips this row only, not the rest of
        // the selection.
        const ResultRecord *result = candidates.size() == 1 ? candidates.front() : chooseResult(candidates);
        if (!result)
            continue;
        QString error;
        // A refusal doesn't stop the loop. Of three rows, one decided, one without a candidate and
        // one refused give a count of 1 and one line in the warning, shown once at the end.
        if (engine_.decideResult(result->sequence, kind, by, &error))
            ++decided;
        else
            failures << error;
    }
    if (!failures.isEmpty())
        QMessageBox::warning(this, QStringLiteral("裁定成绩"), failures.join(QLatin1Char('\n')));
    statusBar()->showMessage(decided > 0 ? QStringLiteral("已裁定 %1 条成绩").arg(decided)
                                         : QStringLiteral("所选考生没有可裁定的成绩"),
                             4000);
}

// Null when there is nothing to choose from or the dialog is cancelled. The prompt takes the
// number from the first result, so the list is expected to belong to one contestant.
const ResultRecord *ConsoleWindow::chooseResult(const std::vector<const ResultRecord *> &results) {
    if (results.empty())
        return nullptr;
    QStringList items;
    for (const ResultRecord *result : results)
        items << resultChoiceText(engine_.results(), *result);
    bool chosen = false;
    // The last entry is preselected. The list isn't editable, so the text that comes back is one
    // of the items, and its position leads to the result because both lists are in the same order.
    const QString item = QInputDialog::getItem(
        this, QStringLiteral("裁定成绩"),
        QStringLiteral("考生 %1 有 %2 份成绩，裁定哪一份？").arg(gbk::toDisplay(results.front()->number)).arg(results.size()),
        items, items.size() - 1, false, &chosen);
    return chosen ? results[static_cast<size_t>(items.indexOf(item))] : nullptr;
}

// An empty path means the teacher cancelled, and nothing is written or reported. The export gets
// the full list of results together with the counting rule from the settings.
void ConsoleWindow::exportCsv() {
    const QString path = askSavePath(this, QStringLiteral("导出成绩"), QStringLiteral("成绩.csv"),
                                     QStringLiteral("CSV 文件 (*.csv)"), QStringLiteral("csv"));
    if (path.isEmpty())
        return;
    QString error;
    if (exportResultsCsv(engine_.results().all(), path, &error, engine_.settings().counting))
        statusBar()->showMessage(QStringLiteral("已导出 %1 条成绩到 %2").arg(engine_.results().all().size()).arg(path), 6000);
    else
        QMessageBox::warning(this, QStringLiteral("导出成绩"), error);
}

// The ranking of the results that count, as a workbook the teacher can sort and sum.
void ConsoleWindow::exportRanking() {
    const QString path = askSavePath(this, QStringLiteral("导出成绩排名"), QStringLiteral("成绩排名.xlsx"),
                                     QStringLiteral("Excel 工作簿 (*.xlsx)"), QStringLiteral("xlsx"));
    if (path.isEmpty())
        return;
    QString error;
    // Takes the same results and counting rule as the CSV export, read at the moment of export, so
    // a changed setting applies to the next file.
    if (exportRankingWorkbook(engine_.results().all(), engine_.settings().counting, path, &error))
        statusBar()->showMessage(QStringLiteral("已导出成绩排名到 %1").arg(path), 6000);
    else
        QMessageBox::warning(this, QStringLiteral("导出成绩排名"), error);
}

// Results that never reached the server, from the contestants' client.ini files; each record's
// fate goes to the log, the counts to a message.
void ConsoleWindow::importLocalRecords() {
    const QStringList files = QFileDialog::getOpenFileNames(this, QStringLiteral("导入考生本地成绩"), QString(),
                                                            QStringLiteral("考生配置文件 (*.ini);;所有文件 (*)"));
    if (files.isEmpty())
        return;
    // Tallies by outcome: two imported, one already present and one file without records give 2,
    // 1, 0 and 0, since a file without records enters no count. Records that couldn't be saved and
    // files that couldn't be read share the failure count.
    int imported = 0, present = 0, unreadable = 0, failed = 0;
    for (const ImportOutcome &outcome : engine_.importLocalRecords(files)) {
        switch (outcome.kind) {
        case ImportOutcome::Kind::Imported: ++imported; break;
        case ImportOutcome::Kind::AlreadyPresent: ++present; break;
        case ImportOutcome::Kind::Unreadable: ++unreadable; break;
        case ImportOutcome::Kind::NoRecords: break;
        case ImportOutcome::Kind::NotSaved:
        case ImportOutcome::Kind::FileUnreadable: ++failed; break;
        }
    }
    const QString summary = QStringLiteral("导入 %1 条，已有 %2 条（未重复保存），无法识别 %3 条，失败 %4 条（见日志）")
                                .arg(imported)
                                .arg(present)
                                .arg(unreadable)
                                .arg(failed);
    // Only failures turn the message into a warning; unrecognised records are merely counted in
    // it.
    if (failed > 0)
        QMessageBox::warning(this, QStringLiteral("导入考生本地成绩"), summary);
    else
        QMessageBox::information(this, QStringLiteral("导入考生本地成绩"), summary);
}

// Names no folder, unlike openArchivedScoreWindow(), which passes the archived contest's folder to
// the same function.
void ConsoleWindow::openScoreWindow() {
    QString error;
    if (!showScoreWindow(&error))
        QMessageBox::warning(this, QStringLiteral("成绩处理"), error);
}

// The finished contest goes into its folder beside the journal; the next one starts empty.
void ConsoleWindow::startNewContest() {
    // Read before the question is put, so that the teacher learns of contestants whose later
    // results would land in the new contest. With nobody online the sentence is left out.
    const int online = engine_.roster().onlineCount();
    QString question = QStringLiteral("这场比赛（%1 份成绩）的成绩日志、成绩表和成绩数据库将归档到\n%2\n"
                                      "然后开始新比赛：设置不变，考生名单和成绩清空。")
                           .arg(engine_.results().all().size())
                           .arg(QDir::toNativeSeparators(archiveRoot(engine_.results().journalPath())));
    if (online > 0)
        question += QStringLiteral("\n\n还有 %1 名考生在线，他们之后交的成绩算作新比赛的。").arg(online);
    if (QMessageBox::question(this, QStringLiteral("新比赛"), question + QStringLiteral("\n\n确定开始新比赛？")) !=
        QMessageBox::Yes)
        return;
    QString error;
    // Returns the archive folder on success; without one, nothing is announced and the error text
    // is shown instead.
    if (const auto folder = engine_.startNewContest(&error))
        statusBar()->showMessage(QStringLiteral("比赛已归档到 %1").arg(*folder), 8000);
    else
        QMessageBox::warning(this, QStringLiteral("新比赛"), error);
}

// An archived contest's score database, read-only in the score window.
void ConsoleWindow::openArchivedScoreWindow() {
    const QStringList folders = archivedContests(engine_.results().journalPath());
    if (folders.isEmpty()) {
        QMessageBox::information(this, QStringLiteral("已归档比赛的成绩"), QStringLiteral("还没有归档的比赛"));
        return;
    }
    // The dialog shows just the folder names. They are kept in the order of `folders`, so the
    // position of the chosen name gives back the full path.
    QStringList names;
    for (const QString &folder : folders)
        names << QDir(folder).dirName();
    bool ok = false;
    const QString chosen = QInputDialog::getItem(this, QStringLiteral("已归档比赛的成绩"), QStringLiteral("比赛："), names,
                                                 0, false, &ok);
    if (!ok)
        return;
    QString error;
    if (!showScoreWindow(&error, folders.value(names.indexOf(chosen))))
        QMessageBox::warning(this, QStringLiteral("成绩处理"), error);
}

// An empty question means there is nothing to confirm and the window closes at once. Otherwise
// anything but Yes ignores the event, which keeps the window open.
void ConsoleWindow::closeEvent(QCloseEvent *event) {
    const QString question = closingQuestion(engine_);
    if (!question.isEmpty() &&
        QMessageBox::question(this, QStringLiteral("Tavrin 比赛服务器"), question) != QMessageBox::Yes) {
        event->ignore();
        return;
    }
    event->accept();
}

// Asks for a folder, then a port from 1 to 65535; cancelling either one ends it with nothing
// started.
void ConsoleWindow::startWebPublishing() {
    const QString folder = QFileDialog::getExistingDirectory(this, QStringLiteral("选择要发布的文件夹"));
    if (folder.isEmpty())
        return;
    bool ok = false;
    const int port = QInputDialog::getInt(this, QStringLiteral("网页发布"), QStringLiteral("端口："), 8080, 1, 65535, 1, &ok);
    if (!ok)
        return;
    QString error;
    const auto report = [this](const QString &line) { appendLog(QStringLiteral("网页发布：") + line); };
    // The qualified name is needed: inside the class, the member of the same name hides the free
    // function.
    if (tavrin::server::startWebPublishing(folder, port, report, &error)) {
        appendLog(QStringLiteral("网页发布已启动：%1，端口 %2").arg(folder).arg(port));
        // Done only after the server has started, so a failed start neither writes a ranking page
        // nor adds a sink.
        publishResultsBoard(folder);
    } else {
        QMessageBox::warning(this, QStringLiteral("网页发布"), error);
    }
}

// The ranking page goes into the published folder and follows every result from then on.
void ConsoleWindow::publishResultsBoard(const QString &folder) {
    // A board from an earlier publishing is reused and pointed at the new folder. A second one
    // would be another sink, and each result would be handled twice.
    auto *board = engine_.findChild<ResultsBoard *>();
    if (!board) {
        // The engine owns it: the store tells its sinks of results until the engine's very end.
        board = new ResultsBoard([&engine = engine_] { return engine.settings().counting; }, &engine_);
        engine_.addSink(board);
        // Connected once, when the board is made, so repeated publishing doesn't log a failure
        // several times. With the window as context, the connection ends when the window goes.
        connect(board, &ResultsBoard::writeFailed, this,
                [this](const QString &reason) { appendLog(QStringLiteral("成绩排名页未能更新：") + reason); });
    }
    QString error;
    // Writes the results gathered so far; those that follow reach the board as a sink.
    if (board->publishTo(folder, engine_.results().all(), &error))
        appendLog(QStringLiteral("成绩排名页：%1，每份成绩之后更新").arg(QDir(folder).filePath(kResultsBoardFile)));
    else
        appendLog(QStringLiteral("成绩排名页未能写入：") + error);
}

// Engine events and publishing messages both come here and get the local time in front. Appended
// as plain text, so a line containing markup shows as it is.
void ConsoleWindow::appendLog(const QString &line) {
    log_->appendPlainText(QDateTime::currentDateTime().toString(QStringLiteral("HH:mm:ss  ")) + line);
}

// Recounts the whole roster and rewrites the line, so it can be called at any moment and no
// running totals have to be kept in step.
void ConsoleWindow::updateCounts() {
    const RosterCounts counts = countRoster(engine_.roster().rows());
    const RowWatch &watch = engine_.watch();
    QString contestClock = QStringLiteral("未开始");
    // Without an elapsed time the contest hasn't begun and the default text stands. The remaining
    // part is added only when the watch gives a value for the configured length.
    if (const auto elapsed = watch.contestElapsedSeconds()) {
        contestClock = clockText(*elapsed);
        if (const auto remaining = watch.contestRemainingSeconds(engine_.settings().contestSeconds))
            contestClock += QStringLiteral("，剩余 ") + clockText(*remaining);
    }
    // Each arg() fills the lowest-numbered marker left, so the calls have to keep the order %1 to
    // %9.
    counts_->setText(QStringLiteral("比赛计时 %1　在线 %2：等待 %3　比赛中 %4　已锁定 %5　已交卷 %6　成绩共 %7 条　端口 %8 / %9")
                         .arg(contestClock)
                         .arg(counts.online)
                         .arg(counts.waiting)
                         .arg(counts.typing)
                         .arg(counts.locked)
                         .arg(counts.submitted)
                         .arg(engine_.results().all().size())
                         .arg(engine_.controlPort())
                         .arg(engine_.transferPort()));
}

} // namespace tavrin::server
