#include "mdb_tools.h"
#include "score_database.h"

#include <QFile>
#include <QTemporaryDir>
#include <gtest/gtest.h>

using namespace tavrin::jet;
using jettest::exportTable;
using jettest::runTool;

TEST(ScoreDatabase, EmptyTableIsListedAndExported) {
    QTemporaryDir dir;
    const QString path = dir.filePath("pelund.dcd");
    QString error;
    ASSERT_TRUE(writeScoreDatabase(path, {}, "plumtea", &error)) << error.toStdString();
    const auto tables = runTool("mdb-tables", {"-1", path});
    EXPECT_EQ(tables.exitCode, 0);
    EXPECT_EQ(tables.out, QByteArray("成绩\n"));
    const auto rows = exportTable(path, "成绩");
    ASSERT_EQ(rows.size(), 1u);
}
