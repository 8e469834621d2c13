#pragma once
// The roster as a table for the console: one row per client, its result beside it.
#include "contest_engine.h"

#include <QAbstractTableModel>

namespace tavrin::server {

class RosterModel : public QAbstractTableModel {
    Q_OBJECT
public:
    enum Column { Number, Name, Class, Address, State, Command, Hints, Speed, Accuracy, Score, Remark, ColumnCount };

    explicit RosterModel(const ContestEngine &engine, QObject *parent = nullptr);

    int rowCount(const QModelIndex &parent = {}) const override;
    int columnCount(const QModelIndex &parent = {}) const override;
    QVariant data(const QModelIndex &index, int role) const override;
    QVariant headerData(int section, Qt::Orientation orientation, int role) const override;

    int rowIdAt(int row) const;

private:
    QString text(const RosterRow &row, int column) const;

    const ContestEngine &engine_;
};

} // namespace tavrin::server
