#pragma once
// The score database that the score module reads: one table 成绩 with one row per result.
#include <QDateTime>
#include <QString>

#include <optional>
#include <vector>

namespace tavrin::jet {

// One row of 成绩. Texts are display text (converted from GBK by the caller); a missing
// value is stored as null.
struct ScoreRow {
    QString number;                      // 编号, TEXT: numbers like "007" keep their digits
    QString name;                        // 用户名
    std::optional<qint32> right;         // 正确字
    std::optional<qint32> wrong;         // 错误字
    QString accuracy;                    // 正确率, e.g. "98.5%"
    std::optional<qint32> secondsUsed;   // 用时
    std::optional<qint32> contestSeconds;// 总时间
    std::optional<qint32> totalCharacters; // 总字数
    std::optional<double> score;         // 考试分数
    QString unit;                        // 单位
};

// Longest texts the columns hold, in characters.
constexpr int kNumberLength = 100;
constexpr int kNameLength = 100;
constexpr int kAccuracyLength = 10;
constexpr int kUnitLength = 255;

// The bytes `row` takes in a data page of 成绩 (its row offset not included).
bool encodeScoreRow(const ScoreRow &row, QByteArray *out, QString *error);

// The bytes of the database file (created now, in local time unless `created` is given).
bool buildScoreDatabase(const std::vector<ScoreRow> &rows, const QString &password,
                        QByteArray *file, QString *error, const QDateTime &created = {});

// Adds rows[from...] to 成绩 of the database at `path`, which this writer built with
// rows[0...from) and nothing else, in place (jet_append.h). False with `error` when that cannot be done: the file may then be torn,
// and only writeScoreDatabase puts it right.
bool appendScoreRows(const QString &path, const std::vector<ScoreRow> &rows, size_t from,
                     QString *error);

// Builds the database and puts it at `path` in one atomic step; on any failure the file
// at `path` stays as it was.
bool writeScoreDatabase(const QString &path, const std::vector<ScoreRow> &rows,
                        const QString &password, QString *error);

} // namespace tavrin::jet
