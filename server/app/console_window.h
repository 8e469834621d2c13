#pragma once
// The teacher's console: settings, the live roster with each client's result, commands to the
// selected clients or to all, the event log, CSV export and the two modules.
#include "contest_engine.h"

#include <QMainWindow>

class QCheckBox;
class QLabel;
class QPlainTextEdit;
class QTableView;
class QTimer;

namespace tavrin::server {

class ContestSettingsBar;
class RosterModel;

class ConsoleWindow : public QMainWindow {
    Q_OBJECT
public:
    explicit ConsoleWindow(ContestEngine &engine, QWidget *parent = nullptr);

protected:
    // Asks first while clients are online or results wait for the disk (closing_question.h).
    void closeEvent(QCloseEvent *event) override;

private:
    void buildMenus();
    QWidget *buildCommandBar();
    void send(TeacherCommand command);
    void decideSelected(Decision kind);
    // The teacher picks one of a number's results; none when there are none or the choice is cancelled.
    const ResultRecord *chooseResult(const std::vector<const ResultRecord *> &results);
    void exportCsv();
    void exportRanking();
    void importLocalRecords();
    void openScoreWindow();
    void startNewContest();
    void openArchivedScoreWindow();
    void startWebPublishing();
    void publishResultsBoard(const QString &folder);
    void appendLog(const QString &line);
    void updateCounts();

    ContestEngine &engine_;
    ContestSettingsBar *settingsBar_;
    RosterModel *model_;
    QTableView *table_;
    QCheckBox *toAll_;
    QPlainTextEdit *log_;
    QLabel *counts_;
    QTimer *countsTimer_;
};

} // namespace tavrin::server
