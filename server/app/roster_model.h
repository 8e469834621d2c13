#pragma once
// The roster as a table for the console: one row per client, its contest clock and its result
// beside it.
#include "contest_engine.h"

#include <QAbstractTableModel>
#include <QTimer>

namespace tavrin::server {

// The console's status bar: clients online by where their contest is.
struct RosterCounts {
    int online = 0;
    int waiting = 0;   // online, not yet typing: logging in, downloading or ready
    int typing = 0;
    int locked = 0;
    int submitted = 0; // online or away
};
RosterCounts countRoster(const std::vector<RosterRow> &rows);

// The mark of a result the checks flagged, on its row: "存疑：编号不符、速度超限（待裁定）";
// "已作废" for a voided result that was not flagged; empty otherwise.
QString checksMark(const ResultRecord &result);

class RosterModel : public QAbstractTableModel {
    Q_OBJECT
public:
    enum Column {
        Number, Name, Class, Address, State, Elapsed, Remaining, Command, Hints, Speed, Accuracy, Score, Remark,
        Checks, // what the server's checks found against the result, and the teacher's decision
        ColumnCount
    };

    explicit RosterModel(const ContestEngine &engine, QObject *parent = nullptr);

    int rowCount(const QModelIndex &parent = {}) const override;
    int columnCount(const QModelIndex &parent = {}) const override;
    QVariant data(const QModelIndex &index, int role) const override;
    QVariant headerData(int section, Qt::Orientation orientation, int role) const override;

    int rowIdAt(int row) const;

private:
    QString text(const RosterRow &row, int column) const;

    const ContestEngine &engine_;
    QTimer clockTimer_; // the contest clocks move every second without a change in the roster
};

} // namespace tavrin::server
