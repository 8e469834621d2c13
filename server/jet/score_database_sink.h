#pragma once
// Keeps pelund.dcd beside the contest server in step with the journal: new results are
// appended to the file in place; any other change of the kept results (and the first write,
// a changed password, a failed write) rewrites the whole database from them atomically. It holds the results that count,
// one per contestant number (retakes.h): a retake that does not count has no row.
#include "new_counting_results.h"
#include "result_record.h"
#include "retakes.h"
#include "score_database.h"
#include "score_settings.h"

#include <functional>
#include <optional>

namespace tavrin::jet {

// "98.5%": right / (right + wrong) as a percentage with at most one decimal, rounded once
// from the counts (as the score module shows it: "100%", "0%").
QString accuracyText(int right, int wrong);

// The row of one kept result; a result that could not be read has none.
std::optional<ScoreRow> scoreRowFor(const server::ResultRecord &record);

// Writes pelund.dcd from the counting results of `records` (journal order): in `programDir`, or
// in `folder` when one is given (an archived contest). Either way under the password set for
// the program's folder, which the score module opens it with.
bool rebuildScoreDatabase(const QString &programDir, const std::vector<server::ResultRecord> &records,
                          server::CountingResult counting, QString *error, const QString &folder = {});

class ScoreDatabaseSink : public server::ResultSink {
public:
    using CountingRule = std::function<server::CountingResult()>;
    // The server's own sink: the temporary files a crash left beside pelund.dcd go now.
    // `counting` tells which of a number's results count, asked at every change (none: the first).
    explicit ScoreDatabaseSink(QString programDir, CountingRule counting = {});
    void resultsChanged(const std::vector<server::ResultRecord> &all) override { update(all, 0); }
    void resultsAdded(const std::vector<server::ResultRecord> &all, size_t firstNew) override {
        update(all, firstNew);
    }
    const QString &lastError() const { return lastError_; }

private:
    // Brings the rows and the file in step with `all`, whose first `unchanged` results are
    // known to be as at the last call.
    void update(const std::vector<server::ResultRecord> &all, size_t unchanged);
    // Converts counting[from...] and adds them to the rows.
    void addRows(const std::vector<const server::ResultRecord *> &counting, size_t from);

    QString programDir_;
    CountingRule counting_;
    QString lastError_;
    // The file holds rows_ under this password, as far as this sink knows: only then may
    // new rows be appended in place.
    bool fileInStep_ = false;
    QString writtenPassword_;
    // Results already converted: kept results never change, so a new result converts only
    // itself. For each counting result in journal order its sequence and the rows before it.
    std::vector<quint64> sequences_;
    std::vector<size_t> rowsBefore_;
    std::vector<ScoreRow> rows_;
    NewCountingResults newCounting_;
};

} // namespace tavrin::jet
