#pragma once
// Keeps pelund.dcd beside the contest server in step with the journal: every change of
// the kept results rewrites the whole database from them.
#include "result_record.h"
#include "score_database.h"
#include "score_settings.h"

#include <optional>

namespace tavrin::jet {

// "98.5%": right / (right + wrong) as a percentage with at most one decimal, rounded once
// from the counts (as the score module shows it: "100%", "0%").
QString accuracyText(int right, int wrong);

// The row of one kept result; a result that could not be read has none.
std::optional<ScoreRow> scoreRowFor(const server::ResultRecord &record);

// Writes pelund.dcd in `programDir` from `records` (journal order).
bool rebuildScoreDatabase(const QString &programDir,
                          const std::vector<server::ResultRecord> &records, QString *error);

class ScoreDatabaseSink : public server::ResultSink {
public:
    // The server's own sink: the temporary files a crash left beside pelund.dcd go now.
    explicit ScoreDatabaseSink(QString programDir);
    void resultsChanged(const std::vector<server::ResultRecord> &all) override;
    const QString &lastError() const { return lastError_; }

private:
    QString programDir_;
    QString lastError_;
    // Results already converted: kept results never change, so a new result converts only
    // itself. For each result in journal order its sequence and the rows before it.
    std::vector<quint64> sequences_;
    std::vector<size_t> rowsBefore_;
    std::vector<ScoreRow> rows_;
};

} // namespace tavrin::jet
