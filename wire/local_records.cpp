/*
 * Keeps the current record and a numbered history of earlier ones in an IniFile, as scrambled
 * bytes. Storing compares and moves those bytes without unscrambling them, so a value that cannot
 * be read is carried along unchanged. Reading unscrambles them, which needs the same parameters as
 * the storing did.
 */
#include "local_records.h"

namespace wire {
namespace {

QByteArray historyKey(int n) { return kRecordHistoryKeyPrefix + QByteArray::number(n); }

// The history's scrambled values, oldest first; numbering stops at the first gap.
std::vector<QByteArray> historyValues(const IniFile &ini) {
    std::vector<QByteArray> values;
    for (int n = 1;; ++n) {
        const auto value = ini.value(kRecordHistorySection, historyKey(n));
        if (!value)
            return values;
        values.push_back(*value);
    }
}

} // namespace

void StoreLocalRecord(IniFile &ini, const LocalRecord &record, const ScrambleParams &params) {
    const QByteArray scrambled = Scramble(record.plain(), params);
    const auto current = ini.value(kClientSection, kCurrentUserKey);
    // Equal scrambled bytes mean the same record stored again, which leaves the history alone. A
    // new score for the same contestant counts as a different record.
    if (current && !current->isEmpty() && *current != scrambled) {
        std::vector<QByteArray> history = historyValues(ini);
        if (history.empty() || history.back() != *current)
            history.push_back(*current);
        // With 200 values kept and one more appended, the size is 201 and the single oldest value
        // goes.
        if (history.size() > static_cast<size_t>(kRecordHistoryLimit))
            history.erase(history.begin(), history.end() - kRecordHistoryLimit);
        // Dropping the oldest shifts the numbers, so the section is rewritten from Record1. The
        // values were copied out beforehand; removing the section first would lose them.
        ini.removeSection(kRecordHistorySection);
        for (size_t i = 0; i < history.size(); ++i)
            ini.setValue(kRecordHistorySection, historyKey(static_cast<int>(i) + 1), history[i]);
    }
    ini.setValue(kClientSection, kCurrentUserKey, scrambled);
}

std::vector<StoredRecord> ReadLocalRecords(const IniFile &ini, const ScrambleParams &params, int *unreadable) {
    std::vector<std::pair<QByteArray, QByteArray>> stored;
    const std::vector<QByteArray> history = historyValues(ini);
    // historyValues reads without gaps from 1, so the index plus one is the number in the file.
    for (size_t i = 0; i < history.size(); ++i)
        stored.emplace_back(historyKey(static_cast<int>(i) + 1), history[i]);
    if (const auto current = ini.value(kClientSection, kCurrentUserKey))
        stored.emplace_back(kCurrentUserKey, *current);

    std::vector<StoredRecord> records;
    int bad = 0;
    for (const auto &[key, scrambled] : stored) {
        if (const auto record = LocalRecord::fromPlain(Unscramble(scrambled, params)))
            records.push_back({key, *record});
        else
            ++bad;
    }
    if (unreadable)
        *unreadable = bad;
    return records;
}

} // namespace wire
