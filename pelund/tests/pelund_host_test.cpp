// pelund-host as scripts and the teacher's host use it: copied with libpelund.so and a database
// into a folder of its own.
#include "jet_fixtures.h"

#include "gbk.h"
#include "host_settings.h"
#include "pelund_texts.h"
#include "score_query.h"
#include "text_export.h"

#include <gtest/gtest.h>

#include <QDir>
#include <QFile>
#include <QProcess>
#include <QProcessEnvironment>
#include <QRegularExpression>
#include <QStandardPaths>
#include <QTemporaryDir>

using namespace pelund;
using namespace pelund::test;

namespace {

// Outcome of one host process; a crash is reported as exit code -1.
struct HostRun {
    int exitCode = -1;
    QByteArray out, err;
};

// Gives each test a fresh folder with its own copies of the host and the library, because the
// database and the settings file are looked for beside the executable. Until useDatabase is called
// there is no pelund.dcd in it.
class HostTest : public ::testing::Test {
protected:
    void SetUp() override {
        ASSERT_TRUE(QFile::copy(PELUND_HOST, dir.filePath("pelund-host")));
        ASSERT_TRUE(QFile::copy(PELUND_LIBRARY, dir.filePath("libpelund.so")));
        QFile(dir.filePath("pelund-host")).setPermissions(QFile::ExeOwner | QFile::ReadOwner);
    }
    void useDatabase(const char *sample) {
        // QFile::copy refuses to overwrite, so a database from an earlier call in the same test
        // has to go first.
        QFile::remove(dir.filePath("pelund.dcd"));
        ASSERT_TRUE(QFile::copy(fixturePath(sample), dir.filePath("pelund.dcd")));
    }
    // Runs the host to its end, waiting at most 30 seconds. The password variable is dropped by
    // default, so that the shell running the tests cannot decide the result; a caller that sets it
    // on purpose also inserts KEEP_PASSWORD, of which only the presence counts.
    HostRun run(const QStringList &args, const QProcessEnvironment &env = QProcessEnvironment::systemEnvironment()) {
        QProcess host;
        QProcessEnvironment clean = env;
        if (!env.contains("KEEP_PASSWORD"))
            clean.remove(kPasswordVariable);
        host.setProcessEnvironment(clean);
        host.start(dir.filePath("pelund-host"), args);
        host.waitForFinished(30000);
        return {host.exitStatus() == QProcess::NormalExit ? host.exitCode() : -1, host.readAllStandardOutput(),
                host.readAllStandardError()};
    }
    // The warning separates its lines with carriage returns; on the terminal each is expected as a
    // line feed.
    static QString warningOnTerminal() {
        return gbk::toDisplay(texts::databaseWarning()).replace('\r', '\n');
    }
    QTemporaryDir dir;
};

TEST_F(HostTest, RowsPrintTheExpectedCsvInBothOrders) {
    for (const char *sample : {"sample_scores", "sample_numeric", "sample_empty"}) {
        useDatabase(QByteArray(sample) + ".mdb");
        for (const char *order : {"number", "score"}) {
            const HostRun r = run({"--rows", order});
            EXPECT_EQ(r.exitCode, 0) << sample << " " << order;
            EXPECT_EQ(r.out.toStdString(), expectedCsv(sample, order).toStdString()) << sample << " " << order;
        }
    }
}

TEST_F(HostTest, PasswordComesFromTheEnvironmentOrTheSettingsFileBesideTheHost) {
    // This sample opens with "other" and not with the default password, so a run without any
    // setting must be refused. The settings file is written only after the environment run, which
    // shows that each source works alone.
    useDatabase("sample_wrongpw.mdb");
    const HostRun refused = run({"--rows", "score"});
    EXPECT_NE(refused.exitCode, 0);
    EXPECT_TRUE(QString::fromUtf8(refused.err).contains(warningOnTerminal())) << refused.err.toStdString();
    EXPECT_TRUE(refused.out.isEmpty());

    QProcessEnvironment env = QProcessEnvironment::systemEnvironment();
    env.insert(kPasswordVariable, "other");
    env.insert("KEEP_PASSWORD", "1");
    const HostRun byEnvironment = run({"--rows", "score"}, env);
    EXPECT_EQ(byEnvironment.exitCode, 0);
    EXPECT_EQ(byEnvironment.out, expectedCsv("sample_wrongpw", "score"));

    writeFile(dir, kSettingsFileName, "[Database]\nPassword=other\n");
    const HostRun bySettings = run({"--rows", "number"});
    EXPECT_EQ(bySettings.exitCode, 0);
    EXPECT_EQ(bySettings.out, expectedCsv("sample_wrongpw", "number"));
}

TEST_F(HostTest, ExportTextWritesWhatTheWindowWould) {
    useDatabase("sample_numeric.mdb");
    const QString target = dir.filePath("out.txt");
    const HostRun r = run({"--export-text", target, "number"});
    ASSERT_EQ(r.exitCode, 0) << r.err.toStdString();
    // The expected text is built in this process from the same sample, with the password the host
    // falls back to when nothing is set.
    const auto query = openScoreQuery({fixturePath("sample_numeric.mdb"), "plumtea"}, ScoreOrder::ByNumber);
    EXPECT_EQ(readFile(target), formatTextExport(*query.table).content);
    // Both sides above come from the same formatter, so one fixed piece of the layout is checked
    // on its own.
    EXPECT_TRUE(readFile(target).contains("      12   "));
}

TEST_F(HostTest, UnopenableDatabaseFailsWithTheWarningAndWritesNothing) {
    // useDatabase was not called, so there is no database at all.
    const HostRun missing = run({"--export-text", dir.filePath("out.txt"), "score"});
    EXPECT_NE(missing.exitCode, 0);
    EXPECT_TRUE(QString::fromUtf8(missing.err).contains(warningOnTerminal()));
    EXPECT_FALSE(QFile::exists(dir.filePath("out.txt")));

    // Now the database exists but is no Jet file. The unknown order below must still give exit
    // code 2, although this database is unusable.
    writeFile(dir, "pelund.dcd", QByteArray(8192, 'x'));
    EXPECT_NE(run({"--rows", "number"}).exitCode, 0);
    EXPECT_EQ(run({"--rows", "sideways"}).exitCode, 2);
}

// ---- the window, under a private X server ----

class HostWindowTest : public HostTest {
protected:
    // Prepares a private display and the environment that points the host to it; startHost and
    // xdotool both rely on env being complete. A skip or failed assertion here keeps the test body
    // from running.
    void SetUp() override {
        HostTest::SetUp();
        if (QStandardPaths::findExecutable("Xvfb").isEmpty() || QStandardPaths::findExecutable("xdotool").isEmpty())
            GTEST_SKIP() << "Xvfb or xdotool missing";
        // The server picks a free display itself and names it once it is ready: tests running
        // side by side can never end up on one display.
        xvfb.start("Xvfb", {"-displayfd", "1", "-screen", "0", "1024x768x24", "-nolisten", "tcp"});
        QByteArray number;
        // The display number may arrive in pieces, so reading goes on until the line feed. If the
        // server exits or stays silent for 10 seconds, the loop ends without one and the assertion
        // fails. The text "99" and a line feed become the display ":99".
        while (!number.endsWith('\n') && xvfb.waitForReadyRead(10000))
            number += xvfb.readAllStandardOutput();
        ASSERT_TRUE(number.endsWith('\n')) << "Xvfb did not start";
        display = ":" + QString::fromLatin1(number.trimmed());
        env = QProcessEnvironment::systemEnvironment();
        env.insert("DISPLAY", display);
        // A platform such as offscreen, set for the tests themselves, would keep the host's window
        // off the X server, where xdotool could not find it.
        env.remove("QT_QPA_PLATFORM");
        env.remove(kPasswordVariable);
    }
    // Also runs after a skip or a failed assertion, when the host may still be showing its window
    // or may never have started. The host goes before the display it uses.
    void TearDown() override {
        if (host.state() != QProcess::NotRunning) {
            host.kill();
            host.waitForFinished();
        }
        xvfb.terminate();
        xvfb.waitForFinished();
    }
    // Returns the trimmed output, which is empty when nothing matched. The 15 seconds also bound
    // the --sync search in windowNamed, which would otherwise wait on for a title that does not
    // appear.
    QByteArray xdotool(const QStringList &args) {
        QProcess tool;
        tool.setProcessEnvironment(env);
        tool.start("xdotool", args);
        tool.waitForFinished(15000);
        return tool.readAllStandardOutput().trimmed();
    }
    // The window id of the first window with this title, waiting for it to appear.
    QByteArray windowNamed(const QString &title) {
        // xdotool takes the name as a regular expression, so the title is escaped and anchored to
        // match only as a whole. Empty output splits into one empty item, which callers test for.
        return xdotool({"search", "--sync", "--name", "^" + QRegularExpression::escape(title) + "$"}).split('\n').value(0);
    }
    void startHost() {
        host.setProcessEnvironment(env);
        host.start(dir.filePath("pelund-host"));
        ASSERT_TRUE(host.waitForStarted());
    }
    QString display;
    QProcess xvfb, host;
    QProcessEnvironment env;
};

TEST_F(HostWindowTest, WithoutDatabaseTheWarningShowsAndTheCallReturns) {
    startHost();
    const QByteArray box = windowNamed(gbk::toDisplay(texts::databaseWarningCaption()));
    ASSERT_FALSE(box.isEmpty());
    // Searches for a part of the main window's title without --sync, so it returns at once; no
    // match means that only the warning was opened.
    EXPECT_TRUE(xdotool({"search", "--name", QString::fromUtf8("成绩处理模块")}).isEmpty());
    xdotool({"key", "--window", box, "Return"});
    ASSERT_TRUE(host.waitForFinished(10000));
    EXPECT_EQ(host.exitCode(), 0);
}

TEST_F(HostWindowTest, WindowOpensOverTheDatabaseAndItsButtonClosesIt) {
    useDatabase("sample_scores.mdb");
    startHost();
    const QByteArray window = windowNamed(QString::fromUtf8("网络Tavrin - 成绩处理模块"));
    ASSERT_FALSE(window.isEmpty());
    const QByteArray geometry = xdotool({"getwindowgeometry", "--shell", window});
    EXPECT_TRUE(geometry.contains("WIDTH=652") && geometry.contains("HEIGHT=302")) << geometry.toStdString();
    // On the 1024 by 768 screen, (1024 - 652) / 2 = 186 and (768 - 302) / 2 = 233.
    EXPECT_TRUE(geometry.contains("X=186") && geometry.contains("Y=233")) << geometry.toStdString(); // centred
    // 退出处理 (button3) sits at 454, 7 in the lower panel at 0, 233.
    xdotool({"mousemove", "--window", window, "498", "252", "click", "1"});
    // The click at 498, 252 falls 44 right of and 12 below the button's corner at 454, 240. The
    // process ending by itself shows that the button closed the window.
    ASSERT_TRUE(host.waitForFinished(10000));
    EXPECT_EQ(host.exitCode(), 0);
}

} // namespace
