#pragma once
// Which of a row's results a teacher's decision falls on. A row shows its number's last result,
// but with retakes the one that counts (or the suspicious one) may be an earlier attempt.
#include "result_record.h"
#include "result_store.h"

#include <QString>
#include <vector>

namespace tavrin::server {

// The readable results of `shown`'s contestant number, in journal order, that `kind` would
// change: flagged results not yet accepted, or results not yet voided.
std::vector<const ResultRecord *> decidableResults(const ResultStore &store, const ResultRecord &shown,
                                                   Decision kind);

// One result as the teacher picks it among its number's several results:
// "第1次交卷（共2次），计入：正确 300，错误 2，用时 60 秒；存疑：…".
QString resultChoiceText(const ResultStore &store, const ResultRecord &record);

} // namespace tavrin::server
