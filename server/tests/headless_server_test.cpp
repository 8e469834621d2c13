// The tavrin-server program itself, --headless on loopback with free ports.
#include "server_options.h"
#include "simulator/simulated_client.h"

#include "client_ini.h"
#include "local_records.h"
#include "result_journal.h"

#include <QProcess>
#include <QRegularExpression>
#include <QTemporaryDir>
#include <QTest>
#include <gtest/gtest.h>

#include <algorithm>
#include <sys/resource.h>

using namespace tavrin::server;

namespace {

// A copy of the program in `dir`: the server keeps pelund.dcd beside itself, and that must
// not land in the build folder where other tests look for one.
QString serverCopy(const QTemporaryDir &dir) {
    const QString copy = dir.filePath("tavrin-server");
    // A failed copy gives an empty path, which no process can be started from, so the callers fail
    // at their first wait or exit code.
    return QFile::copy(TAVRIN_SERVER_BINARY, copy) ? copy : QString();
}

TEST(ServerOptions, ParsesEveryOptionOrSaysWhatIsWrong) {
    struct Case {
        QStringList arguments;
        bool accepted;
    };
    // The refused cases cover a number out of range (0 seconds, or port 70000 above the limit of
    // 65535), a word in place of a number, an unknown option, a stray argument and an option
    // without its value.
    const Case cases[] = {
        {{}, true},
        {{"--headless", "--seconds", "300", "--control-port", "0", "--text", "a.txt"}, true},
        {{"--seconds", "0"}, false},
        {{"--seconds", "ten"}, false},
        {{"--control-port", "70000"}, false},
        {{"--no-such-option"}, false},
        {{"stray"}, false},
        {{"--import-record", "a.ini", "b.ini", "--journal", "j"}, true},
        {{"--import-record"}, false}, // no file
        {{"--new-contest", "--counting", "best"}, true},
        {{"--counting"}, false}, // no value
    };
    for (const Case &c : cases) {
        QString message;
        // Starts at -1 so that the 2 expected below can only have been set by the parser.
        int exitCode = -1;
        // The program's name goes first, as in the argument list a program receives.
        const auto options = parseServerOptions(QStringList{"tavrin-server"} + c.arguments, &message, &exitCode);
        EXPECT_EQ(options.has_value(), c.accepted) << c.arguments.join(' ').toStdString();
        if (!c.accepted) {
            // A refusal must come with both an exit code and something to tell the user.
            EXPECT_EQ(exitCode, 2);
            EXPECT_FALSE(message.isEmpty());
        }
    }
    QString message;
    int exitCode = -1;
    const auto options = parseServerOptions({"tavrin-server", "--headless", "--seconds", "300", "--ime", "X"}, &message, &exitCode);
    ASSERT_TRUE(options.has_value());
    EXPECT_TRUE(options->headless);
    EXPECT_EQ(options->contestSeconds, 300);
    EXPECT_EQ(options->inputMethod, "X");
    // Neither port was given above, so these are the defaults.
    EXPECT_EQ(options->controlPort, 2000);
    EXPECT_EQ(options->transferPort, 2002);
    EXPECT_FALSE(options->importRecords);
    EXPECT_EQ(options->given, QStringList({"headless", "seconds", "ime"})); // these override a kept contest
    const auto import = parseServerOptions({"tavrin-server", "--import-record", "a.ini", "b.ini"}, &message, &exitCode);
    ASSERT_TRUE(import.has_value());
    EXPECT_TRUE(import->importRecords);
    EXPECT_EQ(import->recordFiles, QStringList({"a.ini", "b.ini"}));
}

TEST(HeadlessServer, RunsAContestWithATextFileAndJournalsIt) {
    QTemporaryDir dir;
    const QString textPath = dir.filePath("text.txt");
    QFile text(textPath);
    ASSERT_TRUE(text.open(QIODevice::WriteOnly));
    // The byte order mark, the line break in the middle and the one at the end are there on
    // purpose: the client must receive the text without the mark, with a space for the first break
    // and nothing for the last.
    text.write("\xEF\xBB\xBF" "The quick brown fox\r\njumps over the lazy dog.\r\n");
    // Flushes the text before the server opens it.
    text.close();

    // Should an assertion leave the test early, the QProcess destructor kills the server.
    QProcess server;
    server.start(serverCopy(dir), {"--headless", "--control-port", "0", "--transfer-port", "0", "--seconds", "120",
                                   "--text", textPath, "--journal", dir.filePath("results.journal"),
                                   "--listen", "127.0.0.1"});
    ASSERT_TRUE(server.waitForStarted(5000));
    QByteArray output;
    const QRegularExpression listening("listening control=(\\d+) transfer=(\\d+)");
    QRegularExpressionMatch match;
    ASSERT_TRUE(QTest::qWaitFor([&] {
        // Collected across calls, because the line with the ports may come in pieces.
        output += server.readAllStandardOutput();
        match = listening.match(QString::fromLocal8Bit(output));
        return match.hasMatch();
    }, 10000)) << output.constData() << server.readAllStandardError().constData();

    tavrin::sim::SimulatedClient client("127.0.0.1", match.captured(1).toUShort(), match.captured(2).toUShort(),
                                        {"2001", "Sun", "5"});
    client.start();
    ASSERT_TRUE(QTest::qWaitFor([&] { return client.isReady(); }, 5000));
    EXPECT_EQ(client.text(), "The quick brown fox jumps over the lazy dog.");
    EXPECT_EQ(client.contestSeconds(), 120);
    client.setScore({100, 40, 4});
    client.submit();
    // Waiting for the confirmation before ending the server makes sure that the submission has
    // been answered.
    ASSERT_TRUE(QTest::qWaitFor([&] { return !client.confirmation().isEmpty(); }, 5000));
    server.terminate();
    // The journal is read only after the process has ended, so nothing is still being written.
    server.waitForFinished(5000);

    QString error;
    const auto journal = ResultJournal(dir.filePath("results.journal")).load(&error);
    ASSERT_TRUE(journal.has_value());
    ASSERT_EQ(journal->records.size(), 1u);
    EXPECT_EQ(journal->records[0].number, "2001");
    EXPECT_EQ(journal->records[0].contestSeconds, 120);
    // 19 characters of the first line, one space for the line break and 24 of the second make 44;
    // the mark and the final break are not counted.
    EXPECT_EQ(journal->records[0].textCharacters, 44);
}

TEST(HeadlessServer, TakesAllTheDescriptorsTheHardLimitAllows) {
    QTemporaryDir dir;
    rlimit own{};
    ASSERT_EQ(::getrlimit(RLIMIT_NOFILE, &own), 0);
    // An unprivileged process cannot raise its hard limit, so the test asks for no more than it
    // has itself: with a limit of 1024 it uses 1024, with 1048576 it uses 2048.
    const rlim_t hard = std::min<rlim_t>(own.rlim_max, 2048);
    QProcess server;
    // Runs in the child between fork and exec, so the lowered limits apply to the server and leave
    // the test's own alone. The soft limit starts at 256 so that a rise to the hard one can be
    // seen.
    server.setChildProcessModifier([hard] {
        const rlimit started{256, hard};
        ::setrlimit(RLIMIT_NOFILE, &started);
    });
    server.start(serverCopy(dir), {"--headless", "--control-port", "0", "--transfer-port", "0", "--listen", "127.0.0.1",
                                   "--journal", dir.filePath("j")});
    ASSERT_TRUE(server.waitForStarted(5000));
    QByteArray output;
    // The limits are read only once the server listens, when its start-up work is done.
    ASSERT_TRUE(QTest::qWaitFor([&] {
        output += server.readAllStandardOutput();
        return output.contains("listening");
    }, 10000)) << server.readAllStandardError().constData();
    // Linux shows the limits of a running process here, which tells what the server really has and
    // not what it claims.
    QFile limits(QStringLiteral("/proc/%1/limits").arg(server.processId()));
    ASSERT_TRUE(limits.open(QIODevice::ReadOnly));
    QByteArray line;
    for (const QByteArray &l : limits.readAll().split('\n'))
        if (l.startsWith("Max open files"))
            line = l.simplified();
    // The columns are soft limit, hard limit and unit. simplified() has reduced their padding to
    // single spaces, so the line reads "Max open files 2048 2048 files" when hard is 2048; the
    // unit is why only the start is compared.
    const QByteArray expected = "Max open files " + QByteArray::number(quint64(hard)) + " " + QByteArray::number(quint64(hard));
    EXPECT_TRUE(line.startsWith(expected)) << line.constData();
    server.terminate();
    server.waitForFinished(5000);
}

struct ProgramRun {
    // Stays -1 when the program does not start or does not end within the 20 s of runProgram(), so
    // no expected exit code matches by accident.
    int exitCode = -1;
    QStringList out;
    QString err;
};

ProgramRun runProgram(const QString &program, const QStringList &arguments) {
    QProcess process;
    process.start(program, arguments);
    ProgramRun run;
    if (!process.waitForFinished(20000))
        return run;
    run.exitCode = process.exitCode();
    // Dropping empty parts removes the one after the last line break, so the list holds just the
    // printed lines.
    run.out = QString::fromLocal8Bit(process.readAllStandardOutput()).split('\n', Qt::SkipEmptyParts);
    run.err = QString::fromLocal8Bit(process.readAllStandardError());
    return run;
}

TEST(ImportRecordCommand, PrintsWhatBecameOfEachRecordAndFailsOnlyForAFileItCannotRead) {
    QTemporaryDir dir;
    const QString program = serverCopy(dir);
    const QString journal = dir.filePath("results.journal");
    wire::IniFile ini;
    // Storing the second record moves this one from CurrentUser to Record1, as the labels in the
    // expected output show. It is listed first and becomes result 1.
    wire::StoreLocalRecord(ini, {"1002", "Wang", "640", "0", "250"}, {});
    wire::StoreLocalRecord(ini, {"1001", "Li", "812", "9", "300"}, {});
    const QString client = dir.filePath("client.ini");
    ASSERT_TRUE(ini.save(client));

    // One file is good and one does not exist: the good one must still be imported in full, while
    // the exit code reports the other.
    const ProgramRun first = runProgram(program, {"--import-record", client, dir.filePath("missing.ini"), "--journal", journal});
    EXPECT_EQ(first.exitCode, 1) << first.err.toStdString();
    EXPECT_EQ(first.out.join('\n').toStdString(),
              QStringList({client + " Record1: imported as result 1 (1002 Wang: 640 right, 0 wrong, 250 s)",
                           client + " CurrentUser: imported as result 2 (1001 Li: 812 right, 9 wrong, 300 s)",
                           dir.filePath("missing.ini") + ": cannot be read"})
                  .join('\n')
                  .toStdString());
    // The same file again adds nothing. Each record is matched to the result it became the first
    // time, and that counts as success.
    const ProgramRun second = runProgram(program, {"--import-record", client, "--journal", journal});
    EXPECT_EQ(second.exitCode, 0) << second.err.toStdString();
    EXPECT_EQ(second.out.join('\n').toStdString(),
              QStringList({client + " Record1: already present as result 1 (1002 Wang: 640 right, 0 wrong, 250 s)",
                           client + " CurrentUser: already present as result 2 (1001 Li: 812 right, 9 wrong, 300 s)"})
                  .join('\n')
                  .toStdString());
    QString error;
    const auto kept = ResultJournal(journal).load(&error);
    ASSERT_TRUE(kept.has_value());
    // Still two after two imports of the same two records.
    ASSERT_EQ(kept->records.size(), 2u);
    EXPECT_TRUE(kept->records[0].isImported());

    // A server at work on the journal owns it: an import beside it would number results alike.
    QProcess server;
    server.start(program, {"--headless", "--control-port", "0", "--transfer-port", "0", "--listen", "127.0.0.1",
                           "--journal", journal});
    ASSERT_TRUE(server.waitForStarted(5000));
    QByteArray output;
    // Once the server listens it has the journal in hand, so the import below really meets a
    // journal in use.
    ASSERT_TRUE(QTest::qWaitFor([&] {
        output += server.readAllStandardOutput();
        return output.contains("listening");
    }, 10000));
    const ProgramRun beside = runProgram(program, {"--import-record", client, "--journal", journal});
    EXPECT_EQ(beside.exitCode, 1);
    // The refusal covers the whole command: no record is reported, and the error names the journal
    // concerned.
    EXPECT_TRUE(beside.out.isEmpty());
    EXPECT_TRUE(beside.err.contains(journal)) << beside.err.toStdString();
    server.terminate();
    server.waitForFinished(5000);
}

TEST(HeadlessServer, RefusesATextWithChineseForAnEnglishContestOnlyAndSaysWhy) {
    QTemporaryDir dir;
    const QString textPath = dir.filePath("text.txt");
    QFile text(textPath);
    ASSERT_TRUE(text.open(QIODevice::WriteOnly));
    // Four ASCII characters and then two Chinese ones of three bytes each. The text is valid
    // UTF-8, so it is the edition that decides, not the encoding.
    text.write("abc \xE6\x88\x90\xE7\xBB\xA9"); // UTF-8 Chinese
    text.close();
    const QStringList common = {"--headless", "--control-port", "0", "--transfer-port", "0", "--text", textPath,
                                "--journal", dir.filePath("j")};
    struct Case {
        QStringList edition;
        int exitCode;         // -1: the server runs
        const char *saying;   // on standard error when it does not
    };
    // Without an option the outcome is the same as for English: the start is refused and the
    // message names the Chinese edition. An unknown edition is refused with a message that names
    // the option.
    const Case cases[] = {
        {{}, 1, "中文版"},
        {{"--edition", "English"}, 1, "中文版"},
        {{"--edition", "klingon"}, 1, "--edition"},
        {{"--edition", "chinese"}, -1, ""},
    };
    const QString program = serverCopy(dir);
    for (const Case &c : cases) {
        QProcess server;
        server.start(program, common + c.edition);
        // A refused start has to end by itself; the running case is ended by the test further
        // down.
        if (c.exitCode >= 0) {
            ASSERT_TRUE(server.waitForFinished(10000)) << c.edition.join(' ').toStdString();
            EXPECT_EQ(server.exitCode(), c.exitCode);
            EXPECT_TRUE(QString::fromLocal8Bit(server.readAllStandardError()).contains(QString::fromUtf8(c.saying)))
                << c.edition.join(' ').toStdString();
            continue;
        }
        QByteArray output;
        // Expected and not asserted, so that the server is still terminated below when the line
        // does not come.
        EXPECT_TRUE(QTest::qWaitFor([&] {
            output += server.readAllStandardOutput();
            return output.contains("listening");
        }, 10000)) << output.constData();
        // The server that runs names its edition on standard output, where the refusals above used
        // standard error.
        EXPECT_TRUE(QString::fromLocal8Bit(output).contains(QStringLiteral("中文版")));
        server.terminate();
        server.waitForFinished(5000);
    }
}

} // namespace
