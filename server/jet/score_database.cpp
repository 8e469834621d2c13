#include "score_database.h"

#include "atomic_file.h"
#include "jet_append.h"
#include "jet_database.h"

#include <algorithm>

namespace tavrin::jet {
namespace {

const std::vector<Column> &scoreColumns() {
    using T = ColumnType;
    static const std::vector<Column> columns = {
        {QStringLiteral("编号"), T::Text, kNumberLength, true},
        {QStringLiteral("用户名"), T::Text, kNameLength, true},
        {QStringLiteral("正确字"), T::Long},
        {QStringLiteral("错误字"), T::Long},
        {QStringLiteral("正确率"), T::Text, kAccuracyLength, true},
        {QStringLiteral("用时"), T::Long},
        {QStringLiteral("总时间"), T::Long},
        {QStringLiteral("总字数"), T::Long},
        {QStringLiteral("考试分数"), T::Double},
        {QStringLiteral("单位"), T::Text, kUnitLength, true},
    };
    return columns;
}

Value text(const QString &s) { return s.isNull() ? Value{} : Value{s}; }

template <typename N> Value number(const std::optional<N> &n) {
    if (!n)
        return {};
    if constexpr (std::is_floating_point_v<N>)
        return double(*n);
    else
        return qint64(*n);
}

Row toRow(const ScoreRow &r) {
    return {text(r.number),        text(r.name),           number(r.right),
            number(r.wrong),       text(r.accuracy),       number(r.secondsUsed),
            number(r.contestSeconds), number(r.totalCharacters), number(r.score),
            text(r.unit)};
}

} // namespace

bool encodeScoreRow(const ScoreRow &row, QByteArray *out, QString *error) {
    static const TableLayout layout(scoreColumns());
    return layout.encodeRow(toRow(row), out, error);
}

bool buildScoreDatabase(const std::vector<ScoreRow> &rows, const QString &password,
                        QByteArray *file, QString *error, const QDateTime &created) {
    UserTable table{QStringLiteral("成绩"), scoreColumns(), {}};
    table.rows.reserve(rows.size());
    for (const ScoreRow &r : rows)
        table.rows.push_back(toRow(r));
    DatabaseContent content;
    content.tables.push_back(std::move(table));   // an initializer list would copy every row
    content.password = password;
    content.created = created.isValid() ? created : QDateTime::currentDateTime();
    return buildDatabase(content, file, error);
}

bool appendScoreRows(const QString &path, const std::vector<ScoreRow> &rows, size_t from,
                     QString *error) {
    from = std::min(from, rows.size());
    std::vector<QByteArray> encoded(rows.size() - from);
    for (size_t i = 0; i < encoded.size(); ++i)
        if (!encodeScoreRow(rows[from + i], &encoded[i], error))
            return false;
    return appendRowsInPlace(path, kFirstUserDefinitionPage, quint32(from), encoded, error);
}

bool writeScoreDatabase(const QString &path, const std::vector<ScoreRow> &rows,
                        const QString &password, QString *error) {
    QByteArray file;
    return buildScoreDatabase(rows, password, &file, error) &&
           replaceFileAtomically(path, file, error);
}

} // namespace tavrin::jet
