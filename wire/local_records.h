#pragma once
// Every contestant's record a computer holds. "Client"/"CurrentUser" is the last contestant's
// record; when another contestant's record replaces it, the earlier one moves to the "History"
// section ("Record1" the oldest), so a result the server never got can still be collected later.
#include "client_ini.h"
#include "scramble.h"

#include <vector>

namespace wire {

inline const QByteArray kRecordHistorySection("History");
inline const QByteArray kRecordHistoryKeyPrefix("Record");
// A classroom computer sees a few contests a week; older records than this are dropped.
constexpr int kRecordHistoryLimit = 200;

// Makes `record` the current one; a different current record is kept in the history first.
void StoreLocalRecord(IniFile &ini, const LocalRecord &record, const ScrambleParams &params);

struct StoredRecord {
    QByteArray key;       // "CurrentUser" or "RecordN"
    LocalRecord record;
};
// The history, oldest first, then the current record. Values that do not unscramble to a
// record are skipped; `unreadable` (if given) counts them.
std::vector<StoredRecord> ReadLocalRecords(const IniFile &ini, const ScrambleParams &params, int *unreadable = nullptr);

} // namespace wire
