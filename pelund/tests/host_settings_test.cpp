/*
 * Tests how the database password, a path inside a folder and the score source are determined. The
 * password test takes one temporary folder through the possible sources, each step overriding the
 * one before, so its steps depend on their order. The other two tests compare path joining with
 * QDir and check which database file is expected beside the test program.
 */
#include "host_settings.h"

#include <gtest/gtest.h>

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QTemporaryDir>

using namespace pelund;

namespace {

void writeIni(const QTemporaryDir &dir, const QByteArray &text) {
    QFile file(dir.filePath(kSettingsFileName));
    ASSERT_TRUE(file.open(QIODevice::WriteOnly));
    file.write(text);
}

TEST(PasswordSetting, EnvironmentThenSettingsFileThenDefault) {
    // A value inherited from the shell that runs the tests would win over the folder's file.
    qunsetenv(kPasswordVariable);
    QTemporaryDir dir;
    EXPECT_EQ(passwordSetting(dir.path()), "plumtea");
    writeIni(dir, "[Database]\nPassword=other\n");
    EXPECT_EQ(passwordSetting(dir.path()), "other");
    // QSettings reads an unquoted comma in an INI value as a list separator; the password must
    // still come back whole.
    writeIni(dir, "[Database]\nPassword=a,b\n");
    EXPECT_EQ(passwordSetting(dir.path()), "a,b");
    qputenv(kPasswordVariable, "fromenv");
    EXPECT_EQ(passwordSetting(dir.path()), "fromenv");
    qputenv(kPasswordVariable, "");
    EXPECT_EQ(passwordSetting(dir.path()), ""); // set but empty is a setting too
    qunsetenv(kPasswordVariable);
}

TEST(PathInFolder, JoinsAsQDirDoes) {
    for (const char *folder : {"", "/", "/srv/contest", "/srv/contest/", "relative/dir"})
        EXPECT_EQ(pathInFolder(folder, kSettingsFileName), QDir(folder).filePath(kSettingsFileName)) << folder;
}

TEST(HostScoreSource, DatabaseSitsBesideTheRunningExecutable) {
    const ScoreSource source = hostScoreSource();
    EXPECT_EQ(QFileInfo(source.databasePath).fileName(), "pelund.dcd");
    EXPECT_EQ(QFileInfo(source.databasePath).absolutePath(),
              QFileInfo(QStringLiteral(PELUND_TEST_BINARY_DIR)).canonicalFilePath());
}

} // namespace
