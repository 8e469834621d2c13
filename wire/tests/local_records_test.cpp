/*
 * Checks how records move from the current place to the history and how they are read back, using
 * an IniFile in memory. Storing and reading both use the default scramble parameters, without
 * which the values would not match up.
 */
#include "local_records.h"

#include <QList>
#include <gtest/gtest.h>

using namespace wire;

namespace {

LocalRecord record(const char *number, const char *right) { return {number, "Li", right, "2", "60"}; }

// Flattens each record to key:number/right, so one list comparison covers order, place and
// content.
QList<QByteArray> numbersAndRights(const IniFile &ini) {
    QList<QByteArray> out;
    for (const StoredRecord &stored : ReadLocalRecords(ini, {}))
        out << stored.key + ":" + stored.record.number + "/" + stored.record.right;
    return out;
}

} // namespace

TEST(LocalRecords, AnotherContestantsRecordMovesTheEarlierOneToTheHistory) {
    IniFile ini;
    StoreLocalRecord(ini, record("1001", "50"), {});
    StoreLocalRecord(ini, record("1001", "50"), {}); // the same record again: nothing to keep twice
    EXPECT_EQ(numbersAndRights(ini), QList<QByteArray>({"CurrentUser:1001/50"}));
    StoreLocalRecord(ini, record("1002", "70"), {});
    StoreLocalRecord(ini, record("1003", "80"), {});
    EXPECT_EQ(numbersAndRights(ini),
              QList<QByteArray>({"Record1:1001/50", "Record2:1002/70", "CurrentUser:1003/80"}));

    // The file keeps them all, byte for byte.
    IniFile back;
    back.parse(ini.serialize());
    EXPECT_EQ(numbersAndRights(back), numbersAndRights(ini));
}

TEST(LocalRecords, TheHistoryKeepsTheNewestUpToItsLimit) {
    IniFile ini;
    // Stores numbers 0 to 205, which is 206 records. The last is current and 205 went to the
    // history, where 200 fit, so 0 to 4 are gone and 5 is the oldest.
    for (int i = 0; i <= kRecordHistoryLimit + 5; ++i)
        StoreLocalRecord(ini, record(QByteArray::number(i).constData(), "1"), {});
    const auto records = ReadLocalRecords(ini, {});
    ASSERT_EQ(records.size(), size_t(kRecordHistoryLimit + 1));
    EXPECT_EQ(records.front().record.number, QByteArray::number(5));
    EXPECT_EQ(records.back().record.number, QByteArray::number(kRecordHistoryLimit + 5));
}

TEST(LocalRecords, AValueThatDoesNotUnscrambleIsCountedNotRead) {
    IniFile ini;
    ini.setValue(kRecordHistorySection, "Record1", "garbage");
    // There is no current record yet, so this call leaves the history as it is, and the garbage
    // stays in Record1 to be counted.
    StoreLocalRecord(ini, record("1001", "50"), {});
    int unreadable = 0;
    const auto records = ReadLocalRecords(ini, {}, &unreadable);
    EXPECT_EQ(unreadable, 1);
    ASSERT_EQ(records.size(), 1u);
    EXPECT_EQ(records[0].key, QByteArray("CurrentUser"));
}
