#include "score_table.h"

#include "pelund_texts.h"

namespace pelund {

QByteArray ScoreTable::missingColumnError(std::initializer_list<ScoreColumn> needed) const {
    for (ScoreColumn column : needed)
        if (!present[column])
            return texts::missingColumn(kColumnNames[column]);
    return {};
}

} // namespace pelund
