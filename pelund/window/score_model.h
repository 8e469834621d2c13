#pragma once
// The grid's view of the query: ten read-only columns with their titles and alignments.
#include "score_table.h"

#include <QAbstractTableModel>

#include <optional>

namespace pelund {

class ScoreModel : public QAbstractTableModel {
    Q_OBJECT
public:
    using QAbstractTableModel::QAbstractTableModel;

    // Nothing: the query is closed and the grid empty.
    void setTable(std::optional<ScoreTable> table);
    const ScoreTable *table() const { return table_ ? &*table_ : nullptr; }
    bool isOpen() const { return table_.has_value(); }

    static int columnWidth(int column);

    // A cell's text, and a record's, as the table holds them (GBK), before they are decoded for
    // the screen; empty when the query is closed.
    QByteArrayView gbkText(int row, int column) const;
    ScoreFields gbkRow(int row) const;

    // The indicator column marks the current record.
    void setCurrentRecord(int row);

    int rowCount(const QModelIndex &parent = {}) const override;
    int columnCount(const QModelIndex &parent = {}) const override;
    QVariant data(const QModelIndex &index, int role) const override;
    QVariant headerData(int section, Qt::Orientation orientation, int role) const override;
    Qt::ItemFlags flags(const QModelIndex &index) const override;

private:
    std::optional<ScoreTable> table_;
    int currentRecord_ = -1;
};

} // namespace pelund
