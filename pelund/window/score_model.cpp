/*
 * Presents an optional score table to a grid as a read-only, flat model. Setting a table resets
 * the attached views; without one there are no rows, but the columns and titles remain. Display
 * goes through data and headerData, which convert texts and apply the fixed column layout, while
 * gbkText and gbkRow give the stored GBK texts directly.
 */
#include "score_model.h"

#include "gbk.h"

#include <QPainter>
#include <QPixmap>
#include <QPolygon>

namespace pelund {
namespace {

// ByType aligns numeric columns right and others left, as the open table's numeric flags say.
enum class CellAlign { Centre, ByType };

struct GridColumn {
    const char *title; // UTF-8; null: the database column's name
    int width;
    CellAlign cell;
    Qt::Alignment titleAlign;
};

// Entries are looked up by column number, so their order must match ScoreColumn and kColumnNames.
constexpr GridColumn kGridColumns[ColumnCount] = {
    {"考生编号", 60, CellAlign::Centre, Qt::AlignCenter},
    {"用户姓名", 80, CellAlign::Centre, Qt::AlignCenter},
    {"正确字数", 52, CellAlign::Centre, Qt::AlignCenter},
    {"错误字数", 52, CellAlign::Centre, Qt::AlignCenter},
    {nullptr, 45, CellAlign::ByType, Qt::AlignLeft | Qt::AlignVCenter},
    {nullptr, 50, CellAlign::Centre, Qt::AlignCenter},
    {nullptr, 45, CellAlign::ByType, Qt::AlignLeft | Qt::AlignVCenter},
    {nullptr, 40, CellAlign::ByType, Qt::AlignLeft | Qt::AlignVCenter},
    {nullptr, 60, CellAlign::Centre, Qt::AlignCenter},
    {nullptr, 120, CellAlign::ByType, Qt::AlignCenter},
};

QPixmap currentRecordMark() {
    QPixmap mark(7, 9);
    mark.fill(Qt::transparent);
    QPainter painter(&mark);
    painter.setPen(Qt::NoPen);
    painter.setBrush(Qt::black);
    painter.drawPolygon(QPolygon({QPoint(1, 0), QPoint(5, 4), QPoint(1, 8)}));
    return mark;
}

} // namespace

// The new row is stored before the signals go out, because views answer them by asking headerData
// which row has the mark. The old row is announced to erase its mark.
void ScoreModel::setCurrentRecord(int row) {
    const int previous = currentRecord_;
    currentRecord_ = row;
    if (previous >= 0 && previous < rowCount())
        emit headerDataChanged(Qt::Vertical, previous, previous);
    if (row >= 0 && row < rowCount())
        emit headerDataChanged(Qt::Vertical, row, row);
}

void ScoreModel::setTable(std::optional<ScoreTable> table) {
    beginResetModel();
    table_ = std::move(table);
    // A reset clears the view's current row without a signal, so the mark must be cleared here.
    currentRecord_ = -1;
    endResetModel();
}

int ScoreModel::columnWidth(int column) { return kGridColumns[column].width; }

// Returns an empty view when closed or out of range. A view owns no bytes, so do not keep it past
// the next setTable.
QByteArrayView ScoreModel::gbkText(int row, int column) const {
    if (!table_ || row < 0 || row >= rowCount() || column < 0 || column >= ColumnCount)
        return {};
    return table_->field(static_cast<std::size_t>(row), static_cast<ScoreColumn>(column));
}

ScoreFields ScoreModel::gbkRow(int row) const {
    if (!table_ || row < 0 || row >= rowCount())
        return {};
    return table_->row(static_cast<std::size_t>(row));
}

int ScoreModel::rowCount(const QModelIndex &parent) const {
    return parent.isValid() || !table_ ? 0 : static_cast<int>(table_->rowCount());
}

// The count does not depend on the table, so column widths survive while the list is closed.
int ScoreModel::columnCount(const QModelIndex &parent) const { return parent.isValid() ? 0 : ColumnCount; }

QVariant ScoreModel::data(const QModelIndex &index, int role) const {
    if (!table_ || !index.isValid())
        return {};
    const int column = index.column();
    switch (role) {
    case Qt::DisplayRole:
        return gbk::toDisplay(gbkText(index.row(), column));
    case Qt::TextAlignmentRole:
        if (kGridColumns[column].cell == CellAlign::Centre)
            return int(Qt::AlignCenter);
        // A ByType column flagged numeric gives right and vertically centred; unflagged, it gives
        // left.
        return int((table_->numeric[column] ? Qt::AlignRight : Qt::AlignLeft) | Qt::AlignVCenter);
    default:
        return {};
    }
}

QVariant ScoreModel::headerData(int section, Qt::Orientation orientation, int role) const {
    if (orientation == Qt::Vertical) {
        // Row headers carry no number, just the mark on the current record.
        if (role == Qt::DisplayRole)
            return QString();
        if (role == Qt::DecorationRole && section == currentRecord_)
            return currentRecordMark();
        return {};
    }
    if (section < 0 || section >= ColumnCount)
        return {};
    const GridColumn &column = kGridColumns[section];
    if (role == Qt::DisplayRole)
        return QString::fromUtf8(column.title ? column.title : kColumnNames[section]);
    if (role == Qt::TextAlignmentRole)
        return int(column.titleAlign);
    return {};
}

Qt::ItemFlags ScoreModel::flags(const QModelIndex &index) const {
    return index.isValid() ? Qt::ItemIsEnabled | Qt::ItemIsSelectable : Qt::NoItemFlags;
}

} // namespace pelund
