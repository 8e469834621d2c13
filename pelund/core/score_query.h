#pragma once
// What the window calls its query: the score table read afresh from the database file and put
// in one of the two orders. The window, the host program's options and the benchmark share it.
#include "score_order.h"
#include "score_table.h"

#include <QByteArray>
#include <QString>

#include <optional>

namespace pelund {

struct ScoreSource {
    QString databasePath;
    QString password;
};

struct ScoreQueryResult {
    std::optional<ScoreTable> table; // set on success
    QByteArray error;                // GBK error text otherwise
};

ScoreQueryResult openScoreQuery(const ScoreSource &source, ScoreOrder order);

} // namespace pelund
