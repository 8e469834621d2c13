// A reader that has the database open while it is replaced goes on reading the old file
// whole; the next reader opens the new one.
#include "score_database.h"

#include <glib.h>   // before mdbtools.h, which includes it inside extern "C"
#include <mdbtools.h>

#include <QFile>
#include <QTemporaryDir>
#include <gtest/gtest.h>

using namespace tavrin::jet;

namespace {

std::vector<ScoreRow> rowsNamed(const QString &name, int count) {
    std::vector<ScoreRow> rows;
    for (int i = 0; i < count; ++i)
        rows.push_back({QString::number(i), name, i, 0, "100%", 1, 600, i, double(i), name});
    return rows;
}

// Reads every name of 成绩 through an open libmdb handle.
class OpenReader {
public:
    explicit OpenReader(const QString &path)
        : mdb_(mdb_open(QFile::encodeName(path).constData(), MDB_NOFLAGS)) {
        if (!mdb_ || !mdb_read_catalog(mdb_, MDB_TABLE))
            return;
        table_ = mdb_read_table_by_name(mdb_, const_cast<gchar *>("成绩"), MDB_TABLE);
        if (table_)
            mdb_read_columns(table_);
    }
    ~OpenReader() {
        if (table_)
            mdb_free_tabledef(table_);
        if (mdb_)
            mdb_close(mdb_);
    }
    bool opened() const { return table_ != nullptr; }

    QStringList names() {
        std::vector<char> name(MDB_BIND_SIZE);
        int length = 0;
        mdb_bind_column_by_name(table_, const_cast<gchar *>("用户名"), name.data(), &length);
        mdb_rewind_table(table_);
        QStringList all;
        while (mdb_fetch_row(table_))
            all << QString::fromUtf8(name.data(), length);
        return all;
    }

private:
    MdbHandle *mdb_ = nullptr;
    MdbTableDef *table_ = nullptr;
};

TEST(ScoreDatabaseReplacement, AnOpenReaderKeepsTheOldFileAndTheNextGetsTheNew) {
    QTemporaryDir dir;
    const QString path = dir.filePath("pelund.dcd");
    QString error;
    ASSERT_TRUE(writeScoreDatabase(path, rowsNamed("旧", 2000), "plumtea", &error));
    OpenReader before(path);
    ASSERT_TRUE(before.opened());
    ASSERT_TRUE(writeScoreDatabase(path, rowsNamed("新", 3000), "plumtea", &error));

    const QStringList old = before.names();
    EXPECT_EQ(old.size(), 2000);
    EXPECT_EQ(old.count("旧"), 2000);
    OpenReader after(path);
    ASSERT_TRUE(after.opened());
    const QStringList fresh = after.names();
    EXPECT_EQ(fresh.size(), 3000);
    EXPECT_EQ(fresh.count("新"), 3000);
}

} // namespace
