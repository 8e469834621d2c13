#include "score_query.h"

#include "isolated_read.h"

namespace pelund {

ScoreQueryResult openScoreQuery(const ScoreSource &source, ScoreOrder order) {
    JetReadResult read = readJetScoreTableIsolated(source.databasePath, source.password);
    if (!read.table)
        return {std::nullopt, read.error};
    // Ordering by a column the table lacks fails, as the query would.
    const QByteArray missing = read.table->missingColumnError({orderKey(order)});
    if (!missing.isEmpty())
        return {std::nullopt, missing};
    sortScoreRows(*read.table, order);
    return {std::move(read.table), {}};
}

} // namespace pelund
