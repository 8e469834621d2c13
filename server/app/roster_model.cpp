/*
 * Shows the engine's roster as a table without keeping a copy: a cell is worked out from its row,
 * the row's result and the engine's watch whenever a view asks. Roster signals tell the views
 * about inserted, removed and changed rows, and a timer refreshes the two clock columns. The
 * engine is held by reference and must outlive the model.
 */
#include "roster_model.h"

#include "gbk.h"
#include "result_checks.h"
#include "result_decisions.h"
#include "score_rule.h"

#include <QBrush>
#include <QColor>

namespace tavrin::server {

RosterModel::RosterModel(const ContestEngine &engine, QObject *parent) : QAbstractTableModel(parent), engine_(engine) {
    const Roster &roster = engine.roster();
    // The roster has already changed when it tells; announcing and finishing at once is enough for views.
    connect(&roster, &Roster::rowInserted, this, [this](int row) {
        beginInsertRows({}, row, row);
        endInsertRows();
    });
    connect(&roster, &Roster::rowRemoved, this, [this](int row) {
        beginRemoveRows({}, row, row);
        endRemoveRows();
    });
    connect(&roster, &Roster::rowChanged, this,
            [this](int row) { emit dataChanged(index(row, 0), index(row, ColumnCount - 1)); });
    // Clocks move on without any roster signal, so once a second the views are told to redraw
    // Elapsed to Remaining. The range needs these columns side by side in this order, and an empty
    // table is skipped because it has no valid index.
    clockTimer_.setInterval(1000);
    connect(&clockTimer_, &QTimer::timeout, this, [this] {
        if (rowCount() > 0)
            emit dataChanged(index(0, Elapsed), index(rowCount() - 1, Remaining), {Qt::DisplayRole});
    });
    clockTimer_.start();
}

// Two failed checks without a decision give "存疑：A、B（待裁定）". With no failed check the mark is empty,
// unless the result was voided: then the decision's word stands alone.
QString checksMark(const ResultRecord &result) {
    QStringList names;
    for (const FailedCheck &failed : failedChecks(result))
        names << checkName(failed.flag);
    const QString decided = result.decision.kind == Decision::None ? QStringLiteral("待裁定")
                                                                    : decisionWord(result.decision.kind);
    if (names.isEmpty())
        return result.decision.kind == Decision::Voided ? decided : QString();
    return QStringLiteral("存疑：%1（%2）").arg(names.join(QStringLiteral("、")), decided);
}

// Submitted rows count even when offline, the other figures need the client online. One client
// online and typing, one online and locked and one offline but submitted give online 2, typing 1,
// locked 1, submitted 1 and waiting 0.
RosterCounts countRoster(const std::vector<RosterRow> &rows) {
    RosterCounts counts;
    for (const RosterRow &row : rows) {
        counts.submitted += row.state == ClientState::Submitted;
        if (!row.online)
            continue;
        ++counts.online;
        counts.typing += row.state == ClientState::Typing;
        counts.locked += row.state == ClientState::Locked;
        // Waiting is whatever remains of the online rows, so a state added later falls in here
        // unless it is excluded.
        counts.waiting += row.state != ClientState::Typing && row.state != ClientState::Locked &&
                          row.state != ClientState::Submitted;
    }
    return counts;
}

// Cells have no children, so a valid parent has no rows; columnCount follows the same rule.
int RosterModel::rowCount(const QModelIndex &parent) const {
    return parent.isValid() ? 0 : static_cast<int>(engine_.roster().rows().size());
}

int RosterModel::columnCount(const QModelIndex &parent) const { return parent.isValid() ? 0 : ColumnCount; }

// Gives 0 for a row outside the roster, such as -1.
int RosterModel::rowIdAt(int row) const {
    const auto &rows = engine_.roster().rows();
    return row >= 0 && row < static_cast<int>(rows.size()) ? rows[row].id : 0;
}

QVariant RosterModel::headerData(int section, Qt::Orientation orientation, int role) const {
    if (orientation != Qt::Horizontal || role != Qt::DisplayRole)
        return {};
    // The titles stand in the order of the column enum, so a new column needs its title at the
    // same place. value gives an empty string for a section beyond the list.
    static const QStringList titles = {QStringLiteral("编号"), QStringLiteral("姓名"), QStringLiteral("单位"),
                                       QStringLiteral("地址"), QStringLiteral("状态"), QStringLiteral("已用时间"),
                                       QStringLiteral("剩余时间"), QStringLiteral("指令"),
                                       QStringLiteral("提示"), QStringLiteral("速度"), QStringLiteral("正确率"),
                                       QStringLiteral("得分"), QStringLiteral("备注"),
                                       QStringLiteral("核查")};
    return titles.value(section);
}

QString RosterModel::text(const RosterRow &row, int column) const {
    // Null when the row has no result or the engine finds none for its sequence; the columns below
    // test for it.
    const ResultRecord *result = row.resultSequence ? engine_.resultFor(*row.resultSequence) : nullptr;
    switch (column) {
    case Number: return gbk::toDisplay(row.number);
    case Name: return gbk::toDisplay(row.name);
    case Class: return gbk::toDisplay(row.className);
    case Address: return row.address;
    // The offline suffix is left out for a client that is gone, whose state already says so.
    case State: return stateName(row.state) + (row.online || row.state == ClientState::Gone ? QString() : QStringLiteral("（离线）"));
    case Command:
        // A tick follows a command the client has acknowledged, an ellipsis one still awaiting its
        // answer.
        return row.command.isEmpty() ? QString() : row.command + (row.commandAcknowledged ? QStringLiteral(" ✓") : QStringLiteral(" …"));
    case Elapsed: {
        // After the report, the seconds the client counted; before it, the server's view of its clock.
        if (result && !result->unreadable)
            return clockText(result->secondsUsed);
        // A row that has submitted but has no readable result stays blank, as its clock is no
        // longer asked for.
        const auto elapsed = row.progress == ClientState::Submitted ? std::nullopt : engine_.watch().elapsedSeconds(row.id);
        return elapsed ? clockText(*elapsed) : QString();
    }
    case Remaining: {
        const auto remaining = row.progress == ClientState::Typing ? engine_.watch().remainingSeconds(row.id) : std::nullopt;
        return remaining ? clockText(*remaining) : QString();
    }
    case Hints:
        // A client that came back has no hints until it answers the ones sent to it again.
        if (!row.hints || !row.online)
            return QString();
        return engine_.watch().hintsAnswered(row.id) ? QStringLiteral("开") : QStringLiteral("开 …");
    case Speed: return result && !result->unreadable ? QString::number(result->speed, 'f', 1) : QString();
    case Accuracy: return result && !result->unreadable ? accuracyPercent(result->right, result->wrong, 2) + '%' : QString();
    case Score: return result && !result->unreadable ? QString::number(result->score, 'f', 1) : QString();
    case Remark: {
        // The remarks are independent of one another, so several can stand in one cell, joined by
        // commas. An empty text from loginFailureName or attemptText means there is nothing to
        // add.
        QStringList remarks;
        if (row.duplicateNumber)
            remarks << QStringLiteral("编号重复");
        if (const QString failure = loginFailureName(engine_.watch().loginFailure(row.id)); !failure.isEmpty())
            remarks << QStringLiteral("登录失败：") + failure;
        if (result && result->unreadable)
            remarks << QStringLiteral("成绩无法识别");
        if (result && result->isImported())
            remarks << QStringLiteral("成绩从考生本地记录导入");
        if (const QString retake = result ? attemptText(engine_.results().attemptOf(*result)) : QString(); !retake.isEmpty())
            remarks << retake;
        return remarks.join(QStringLiteral("，"));
    }
    case Checks: return result ? checksMark(*result) : QString();
    }
    return {};
}

QVariant RosterModel::data(const QModelIndex &index, int role) const {
    const auto &rows = engine_.roster().rows();
    if (!index.isValid() || index.row() >= static_cast<int>(rows.size()))
        return {};
    const RosterRow &row = rows[index.row()];
    switch (role) {
    case Qt::DisplayRole:
        return text(row, index.column());
    case Qt::BackgroundRole:
        // The first match wins. A duplicate number colours the whole row, while a remark or check
        // colours just its own cell: a submitted row with a failed check is green with that one
        // cell orange.
        if (row.duplicateNumber || ((index.column() == Remark || index.column() == Checks) && !text(row, index.column()).isEmpty()))
            return QBrush(QColor(255, 221, 204));
        if (row.state == ClientState::Locked)
            return QBrush(QColor(255, 244, 204));
        if (row.state == ClientState::Submitted)
            return QBrush(QColor(221, 242, 221));
        return {};
    case Qt::ToolTipRole: {
        // The whole reason behind a result's mark, with its figures and the teacher's decision.
        const ResultRecord *result = row.resultSequence ? engine_.resultFor(*row.resultSequence) : nullptr;
        return result && index.column() == Checks ? QVariant(checksText(*result)) : QVariant();
    }
    case Qt::ForegroundRole:
        // An invalid QVariant leaves the view's default colour; offline rows turn grey.
        return row.online ? QVariant() : QBrush(Qt::gray);
    case Qt::TextAlignmentRole:
        // Speed to Score is tested as a range, so a column placed between them in the enum would
        // be right-aligned too.
        return (index.column() >= Speed && index.column() <= Score) || index.column() == Elapsed || index.column() == Remaining
                   ? QVariant(Qt::AlignRight | Qt::AlignVCenter)
                   : QVariant();
    default:
        return {};
    }
}

} // namespace tavrin::server
