// The built program as a user starts it: its self-check, and the display mode it switches and
// gives back under a real X server (Xorg with the dummy driver, started by the test).
#include "display_mode.h"

#include <QCoreApplication>
#include <QDir>
#include <QElapsedTimer>
#include <QFile>
#include <QProcess>
#include <QTemporaryDir>
#include <QThread>
#include <gtest/gtest.h>

#include <X11/Xlib.h>

#include <csignal>

namespace tavrin {
namespace {

// Empty when TAVRIN_CLIENT is not set.
QString programPath() { return QString::fromLocal8Bit(qgetenv("TAVRIN_CLIENT")); }

// A copy of the program with one byte changed half-way through the file.
QString tamperedCopy(const QTemporaryDir &dir) {
    const QString copy = dir.filePath("tavrin-client");
    QFile::copy(programPath(), copy);
    QFile file(copy);
    EXPECT_TRUE(file.open(QIODevice::ReadWrite));
    const qint64 at = file.size() / 2;
    file.seek(at);
    char byte = 0;
    file.getChar(&byte);
    // Reading the byte moved the position on by one, so seek back to overwrite it and not its
    // neighbour. The XOR flips one bit, so the byte differs whatever it was, and the file keeps
    // its size.
    file.seek(at);
    file.putChar(char(byte ^ 0x20));
    // Closing writes out the buffered byte. Linux also refuses to execute a file that is still
    // open for writing.
    file.close();
    file.setPermissions(QFile::ReadOwner | QFile::WriteOwner | QFile::ExeOwner);
    return copy;
}

// Starts from this process's own environment and replaces the platform. DISPLAY is replaced only
// when a display is given, otherwise it is inherited.
QProcessEnvironment clientEnvironment(const QString &platform, const QString &display = {}) {
    QProcessEnvironment env = QProcessEnvironment::systemEnvironment();
    env.insert("QT_QPA_PLATFORM", platform);
    if (!display.isEmpty())
        env.insert("DISPLAY", display);
    return env;
}

TEST(Program, ModifiedCopyRefusesToStartWithOneLine) {
    ASSERT_FALSE(programPath().isEmpty());
    QTemporaryDir dir;
    QProcess client;
    client.setProcessEnvironment(clientEnvironment("offscreen"));
    client.start(tamperedCopy(dir), {});
    ASSERT_TRUE(client.waitForFinished(20000));
    EXPECT_EQ(client.exitStatus(), QProcess::NormalExit);
    EXPECT_EQ(client.exitCode(), 1);
    const QByteArray err = client.readAllStandardError();
    EXPECT_EQ(err.count('\n'), 1) << err.constData();
    EXPECT_TRUE(err.contains("modified")) << err.constData();
}

TEST(Program, IntactProgramRunsAndEndsCleanlyOnSigterm) {
    QProcess client;
    client.setProcessEnvironment(clientEnvironment("offscreen"));
    client.start(programPath(), {});
    ASSERT_TRUE(client.waitForStarted());
    // False means the program is still running after 1.5 seconds. A program that ended early would
    // make this true and fail here, before any signal is sent.
    EXPECT_FALSE(client.waitForFinished(1500)); // past its self-check, waiting in its windows
    ::kill(client.processId(), SIGTERM);
    ASSERT_TRUE(client.waitForFinished(20000));
    // A process killed by the signal's default action would be reported as CrashExit, so this
    // shows that the program handles SIGTERM and ends by itself.
    EXPECT_EQ(client.exitStatus(), QProcess::NormalExit);
    EXPECT_EQ(client.exitCode(), 0);
}

// Xorg with the dummy video driver on a display of its own, offering 1024x768 and 800x600.
class DummyXorg {
public:
    DummyXorg() {
        // Takes the first number with neither a socket nor a lock file. If both are in use,
        // display_ stays empty, no server is started and running() is false.
        for (int number : {83, 84}) {
            if (QFile::exists(QString("/tmp/.X11-unix/X%1").arg(number)) || QFile::exists(QString("/tmp/.X%1-lock").arg(number)))
                continue;
            display_ = QString(":%1").arg(number);
            break;
        }
        if (display_.isEmpty() || !dir_.isValid())
            return;
        QFile conf(dir_.filePath("xorg.conf"));
        conf.open(QIODevice::WriteOnly);
        // 1024x768 comes first in Modes, so the server starts in it. SetUp relies on that.
        conf.write(R"(Section "Device"
  Identifier "dummy"
  Driver "dummy"
  VideoRam 32768
EndSection
Section "Monitor"
  Identifier "monitor"
  HorizSync 5.0 - 1000.0
  VertRefresh 5.0 - 200.0
  Modeline "1024x768" 65.00 1024 1048 1184 1344 768 771 777 806 -hsync -vsync
  Modeline "800x600" 40.00 800 840 968 1056 600 601 605 628 +hsync +vsync
EndSection
Section "Screen"
  Identifier "screen"
  Device "dummy"
  Monitor "monitor"
  DefaultDepth 24
  SubSection "Display"
    Depth 24
    Modes "1024x768" "800x600"
  EndSubSection
EndSection
)");
        conf.close();
        // An empty directory given with -configdir takes the place of the default one, so local
        // configuration snippets there do not mix with this file.
        QDir(dir_.path()).mkdir("conf.d");
        // Without -noreset the server would reset itself whenever its last client disconnects,
        // which happens as test clients come and go.
        server_.start("Xorg", {display_, "-config", conf.fileName(), "-configdir", dir_.filePath("conf.d"), "-logfile",
                               dir_.filePath("xorg.log"), "-noreset", "-nolisten", "tcp"});
        if (!server_.waitForStarted(5000))
            return;
        QElapsedTimer waited;
        waited.start();
        // A started process may not accept connections yet, so try every 100 ms until a mode can
        // be read, the server exits or 15 seconds have passed.
        while (waited.elapsed() < 15000 && server_.state() == QProcess::Running) {
            // platformDisplayModes() takes no display argument, so the choice goes into this
            // process's environment first. Both variables stay set afterwards, and
            // clientEnvironment() copies them before putting in its own values.
            qputenv("DISPLAY", display_.toLocal8Bit());
            qputenv("QT_QPA_PLATFORM", "xcb");
            modes_ = platformDisplayModes();
            if (modes_->current())
                return;
            QThread::msleep(100);
        }
        // The last try may have left an object that cannot read a mode. Dropping it makes
        // running() false, so the tests are skipped.
        modes_.reset();
    }
    ~DummyXorg() {
        // Released first, while the server it was made for is still up.
        modes_.reset();
        if (server_.state() != QProcess::NotRunning) {
            server_.terminate();
            server_.waitForFinished(10000);
        }
    }
    bool running() const { return modes_ != nullptr; }
    const QString &display() const { return display_; }
    // Dereferences modes_, so call it only when running() is true.
    std::optional<DisplayMode> mode() { return modes_->current(); }
    // Waits until the screen has the given width and height.
    bool reaches(int width, int height, int timeoutMs = 20000) {
        QElapsedTimer waited;
        waited.start();
        // The mode is read at least once, even with a timeout of 0.
        do {
            const auto now = mode();
            if (now && now->width == width && now->height == height)
                return true;
            QThread::msleep(100);
        } while (waited.elapsed() < timeoutMs);
        return false;
    }

private:
    QTemporaryDir dir_;
    QString display_;
    QProcess server_;
    std::unique_ptr<DisplayModes> modes_;
};

// GoogleTest builds a new fixture object for each test, so each one gets its own server, and a
// mode left switched by one test cannot reach the next.
class ProgramUnderXorg : public ::testing::Test {
protected:
    void SetUp() override {
        // A skip in SetUp keeps the test body from running, so the bodies can use xorg without
        // asking again.
        if (!xorg.running())
            GTEST_SKIP() << "Xorg with the dummy driver cannot start here";
        ASSERT_TRUE(xorg.reaches(1024, 768, 1000));
        before = *xorg.mode();
    }
    void start(QProcess &process, const QString &program, const QStringList &arguments = {}) {
        process.setProcessEnvironment(clientEnvironment("xcb", xorg.display()));
        process.start(program, arguments);
    }

    DummyXorg xorg;
    DisplayMode before;
};

TEST_F(ProgramUnderXorg, SwitchesTo800x600AndRestoresOnAnOrdinaryEnd) {
    QProcess client;
    start(client, programPath());
    ASSERT_TRUE(xorg.reaches(800, 600));
    // The contestant leaves from the login window with its exit button.
    QProcess tool;
    // With --sync the search waits until a matching window is visible. The chained
    // getwindowgeometry then prints its position as NAME=value lines.
    start(tool, "xdotool", {"search", "--sync", "--onlyvisible", "--name", "Tavrin.*- ", "getwindowgeometry", "--shell"});
    ASSERT_TRUE(tool.waitForFinished(20000));
    int x = 0, y = 0;
    // Only the X= and Y= lines matter. With X=200 and Y=150 the click below lands at (554, 361).
    for (const QByteArray &line : tool.readAllStandardOutput().split('\n')) {
        if (line.startsWith("X="))
            x = line.mid(2).toInt();
        if (line.startsWith("Y="))
            y = line.mid(2).toInt();
    }
    start(tool, "xdotool", {"mousemove", QString::number(x + 354), QString::number(y + 211), "click", "1"});
    ASSERT_TRUE(tool.waitForFinished(10000));
    ASSERT_TRUE(client.waitForFinished(20000));
    EXPECT_EQ(client.exitCode(), 0);
    // An empty optional never equals a mode, so a mode that can no longer be read fails here too.
    EXPECT_EQ(xorg.mode(), before);
}

TEST_F(ProgramUnderXorg, RestoresWhenEndedBySigterm) {
    QProcess client;
    start(client, programPath());
    ASSERT_TRUE(xorg.reaches(800, 600));
    ::kill(client.processId(), SIGTERM);
    ASSERT_TRUE(client.waitForFinished(20000));
    EXPECT_EQ(client.exitStatus(), QProcess::NormalExit);
    EXPECT_EQ(xorg.mode(), before);
}

TEST_F(ProgramUnderXorg, ModifiedCopyRestoresTheModeAndMapsNoWindow) {
    // A separate connection watches the root window, where the server reports the mapping of
    // top-level windows.
    Display *watcher = XOpenDisplay(xorg.display().toLocal8Bit().constData());
    ASSERT_NE(watcher, nullptr);
    XSelectInput(watcher, DefaultRootWindow(watcher), SubstructureNotifyMask);
    // Makes sure the server has processed the event selection before the program starts, otherwise
    // an early window could be missed.
    XSync(watcher, False);
    QTemporaryDir dir;
    QProcess client;
    start(client, tamperedCopy(dir));
    ASSERT_TRUE(client.waitForFinished(20000));
    EXPECT_EQ(client.exitCode(), 1);
    // The program has ended by now. This round trip brings the events the server has already sent
    // into the local queue, so the loop counts them all.
    XSync(watcher, False);
    int mapped = 0;
    while (XPending(watcher)) {
        XEvent event;
        XNextEvent(watcher, &event);
        mapped += event.type == MapNotify;
    }
    XCloseDisplay(watcher);
    EXPECT_EQ(mapped, 0);
    EXPECT_EQ(xorg.mode(), before);
}

} // namespace
} // namespace tavrin

int main(int argc, char **argv) {
    // The test process opens no windows itself, so a core application without a screen is enough
    // for QProcess.
    QCoreApplication app(argc, argv);
    ::testing::InitGoogleTest(&argc, argv);
    return RUN_ALL_TESTS();
}
