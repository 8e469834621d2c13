/*
 * Runs writeWholeFile through a table of cases, with and without an old file and with a simulated
 * full disk, and checks that the target ends up either wholly new or as it was. Each case checks
 * the return value, the error text, the file's bytes and the folder listing together. The full
 * disk is a process-wide size limit, so it is in force only around the one call under test.
 */
#include "whole_file.h"

#include <QDir>
#include <QFile>
#include <QTemporaryDir>

#include <csignal>
#include <optional>
#include <gtest/gtest.h>
#include <sys/resource.h>

namespace {

// A file size limit below the new content fails its writes as a full disk does.
bool writeOnAFullDisk(const QString &path, const QByteArray &bytes, QString *error) {
    rlimit before{};
    EXPECT_EQ(getrlimit(RLIMIT_FSIZE, &before), 0);
    rlimit tight = before;
    // Only the soft limit drops, since an unprivileged process could not raise a lowered hard
    // limit again. Writing 1000 bytes then fails past byte 64.
    tight.rlim_cur = 64;
    EXPECT_EQ(setrlimit(RLIMIT_FSIZE, &tight), 0);
    // By default SIGXFSZ ends the process; ignored, the write returns an error instead.
    const auto oldHandler = std::signal(SIGXFSZ, SIG_IGN);
    const bool written = tavrin::saving::writeWholeFile(path, bytes, error);
    setrlimit(RLIMIT_FSIZE, &before);
    std::signal(SIGXFSZ, oldHandler);
    return written;
}

TEST(WholeFile, ReplacesTheFileWholeOrLeavesItAsItWas) {
    const QByteArray earlier = "[Server]\r\nIP=127.0.0.1\r\n\r\n";
    const QByteArray longer(1000, 'n'); // beyond the limit, yet well within the file's buffer
    const struct {
        const char *what;
        std::optional<QByteArray> before;
        bool diskFull;
        bool written;
        std::optional<QByteArray> after; // nullopt: no file at all
    } cases[] = {
        {"a full disk keeps the old file", earlier, true, false, earlier},
        {"a new file on a full disk leaves none", std::nullopt, true, false, std::nullopt},
        {"a good write replaces the file", earlier, false, true, longer},
    };
    for (const auto &c : cases) {
        // A fresh folder per case keeps one case's leftovers out of the next one's listing.
        QTemporaryDir dir;
        const QString path = dir.filePath("saved.ini");
        if (c.before)
            ASSERT_TRUE(tavrin::saving::writeWholeFile(path, *c.before)) << c.what;
        QString error;
        const bool written = c.diskFull ? writeOnAFullDisk(path, longer, &error)
                                        : tavrin::saving::writeWholeFile(path, longer, &error);
        EXPECT_EQ(written, c.written) << c.what;
        EXPECT_EQ(error.isEmpty(), c.written) << c.what << ": " << error.toStdString(); // a failure says why
        if (c.after) {
            QFile file(path);
            ASSERT_TRUE(file.open(QIODevice::ReadOnly)) << c.what;
            EXPECT_EQ(file.readAll(), *c.after) << c.what;
        }
        const QStringList left = c.after ? QStringList{"saved.ini"} : QStringList{};
        // Hidden is included so that a leftover with a dot name fails the case too.
        EXPECT_EQ(QDir(dir.path()).entryList(QDir::Files | QDir::Hidden), left) << c.what; // no temporary file
    }
}

} // namespace
