/*
 * Turns contest results into score rows and keeps the database file holding them. Both listener
 * calls end in update, which first extends or cuts the rows held in memory and then writes the
 * file, so one list serves an append (its tail) and a rewrite (all of it). rebuildScoreDatabase
 * makes the same conversion in one go and shares no state with the sink.
 */
#include "score_database_sink.h"

#include "atomic_file.h"
#include "gbk.h"
#include "score_rule.h"

#include <QDir>

#include <cmath>

namespace tavrin::jet {
namespace {

QString text(const QByteArray &gbkBytes, int maxLength) {
    return gbk::toDisplay(gbkBytes).left(maxLength);
}

QString databasePath(const QString &programDir) {
    return QDir(programDir).filePath(QString::fromLatin1(pelund::kDatabaseFileName));
}

} // namespace

QString accuracyText(int right, int wrong) {
    QString percent = server::accuracyPercent(right, wrong, 1);
    // A whole percentage drops its decimal: 3 right and 1 wrong come to 75.0 and show as 75%.
    if (percent.endsWith(QLatin1String(".0")))
        percent.chop(2);
    return percent + QLatin1Char('%');
}

std::optional<ScoreRow> scoreRowFor(const server::ResultRecord &r) {
    if (r.unreadable)
        return std::nullopt;
    ScoreRow row;
    row.number = text(r.number, kNumberLength);
    row.name = text(r.name, kNameLength);
    row.right = r.right;
    row.wrong = r.wrong;
    row.accuracy = accuracyText(r.right, r.wrong);
    row.secondsUsed = r.secondsUsed;
    row.contestSeconds = r.contestSeconds;
    row.totalCharacters = r.textCharacters;
    // An infinite or NaN score is not copied; the row is still made and keeps its default score.
    if (std::isfinite(r.score))
        row.score = r.score;
    row.unit = text(r.className, kUnitLength);
    return row;
}

bool rebuildScoreDatabase(const QString &programDir, const std::vector<server::ResultRecord> &records,
                          server::CountingResult counting, QString *error, const QString &folder) {
    std::vector<ScoreRow> rows;
    for (const server::ResultRecord *r : server::countingResults(records, counting))
        if (auto row = scoreRowFor(*r))
            rows.push_back(*row);
    return writeScoreDatabase(databasePath(folder.isEmpty() ? programDir : folder), rows,
                              pelund::passwordSetting(programDir), error);
}

ScoreDatabaseSink::ScoreDatabaseSink(QString programDir, CountingRule counting)
    : programDir_(std::move(programDir)), counting_(std::move(counting)) {
    removeLeftoverTemporaryFiles(databasePath(programDir_));
}

void ScoreDatabaseSink::addRows(const std::vector<const server::ResultRecord *> &counting, size_t from) {
    for (size_t i = from; i < counting.size(); ++i) {
        sequences_.push_back(counting[i]->sequence);
        // Noted before the row is added, since an unreadable result adds none. With A, an
        // unreadable B and C the entries are 0, 1, 1; keeping two results then cuts rows_ to
        // rowsBefore_[2] = 1, which is A's row.
        rowsBefore_.push_back(rows_.size());
        if (auto row = scoreRowFor(*counting[i]))
            rows_.push_back(std::move(*row));
    }
}

void ScoreDatabaseSink::update(const std::vector<server::ResultRecord> &all, size_t unchanged) {
    const server::CountingResult rule = counting_ ? counting_() : server::CountingResult::First;
    // Taken before rows_ changes: an append starts at this row, the first one the file does not
    // hold.
    const size_t rowsWritten = rows_.size();
    bool onlyAdded = true;
    if (const auto fresh = newCounting_.added(all, rule, unchanged)) {
        addRows(*fresh, 0);
    } else {
        const auto counting = newCounting_.restart(all, rule);
        // Counts the leading results that are the same as before. Held 1, 2, 3 against 1, 3, 4
        // keeps one, so 3 and 4 are converted again and the file is rewritten.
        size_t kept = 0;
        while (kept < counting.size() && kept < sequences_.size() && sequences_[kept] == counting[kept]->sequence)
            ++kept;
        onlyAdded = kept == sequences_.size();
        if (!onlyAdded) {   // a different journal, or a retake counts now: forget what followed
            rows_.resize(rowsBefore_[kept]);
            sequences_.resize(kept);
            rowsBefore_.resize(kept);
        }
        addRows(counting, kept);
    }
    const QString path = databasePath(programDir_);
    const QString password = pelund::passwordSetting(programDir_);
    QString error;
    // A failed append may have torn the file: the whole write after it puts it right.
    fileInStep_ = (fileInStep_ && onlyAdded && password == writtenPassword_ &&
                   appendScoreRows(path, rows_, rowsWritten, &error)) ||
                  writeScoreDatabase(path, rows_, password, &error);
    if (fileInStep_) {
        // Set only after a successful write; after a failure fileInStep_ is false, so the next
        // update writes the whole file.
        writtenPassword_ = password;
        lastError_.clear();
        return;
    }
    lastError_ = error;
    qWarning("score database not updated: %s", qPrintable(error));
}

} // namespace tavrin::jet
