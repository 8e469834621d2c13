// The results board as a browser shows it: the page written by the engine's sink, served by the
// web module's host (vostrel-host) from a temporary folder, loaded by headless Chromium at a
// projector's 1024 × 768 and at a phone's size. Skipped when Chromium is not installed.
// With $TAVRIN_SCREENSHOTS set, the pictures are kept there (results-board-*.png).
#include "engine_fixture.h"

#include "gbk.h"
#include "results_board.h"

#include <QDir>
#include <QProcess>
#include <QStandardPaths>
#include <QTcpServer>

using namespace tavrin::server;
using tavrin::sim::Score;

namespace {

quint16 freePort() {
    QTcpServer probe;
    probe.listen(QHostAddress::LocalHost, 0);
    return probe.serverPort();
}

class ResultsBoardInBrowser : public EngineFixture {
protected:
    void SetUp() override {
        chromium_ = QStandardPaths::findExecutable(QStringLiteral("chromium"));
        if (chromium_.isEmpty())
            GTEST_SKIP() << "chromium is not installed (scripts/setup installs it)";
        ASSERT_TRUE(web_.isValid() && profiles_.isValid());
        port_ = freePort();
        host_.setProcessChannelMode(QProcess::ForwardedErrorChannel);
        host_.start(QStringLiteral(VOSTREL_HOST_BINARY), {web_.path(), QString::number(port_)});
        ASSERT_TRUE(host_.waitForStarted(5000));
        ASSERT_TRUE(waitFor([&] {
            QTcpSocket probe;
            probe.connectToHost(QHostAddress::LocalHost, port_);
            return probe.waitForConnected(200);
        })) << "vostrel-host does not listen";
    }
    void TearDown() override {
        if (host_.state() != QProcess::NotRunning) {
            host_.terminate();
            host_.waitForFinished(5000);
        }
    }

    // Runs Chromium on the board with a profile of its own; its standard output.
    QByteArray chromium(const QStringList &action, const QSize &window) {
        QProcess browser;
        const QString profile = profiles_.filePath(QString::number(++runs_));
        browser.start(chromium_, QStringList{"--headless", "--no-sandbox", "--disable-gpu", "--disable-quic",
                                             "--no-first-run", "--disable-background-networking",
                                             "--disable-component-update", "--disable-sync", "--hide-scrollbars",
                                             "--user-data-dir=" + profile,
                                             QStringLiteral("--window-size=%1,%2").arg(window.width()).arg(window.height())}
                                     << action << url());
        EXPECT_TRUE(browser.waitForFinished(60000)) << "chromium did not finish";
        return browser.readAllStandardOutput();
    }
    QString url() const { return QStringLiteral("http://127.0.0.1:%1/%2").arg(port_).arg(kResultsBoardFile); }

    QString chromium_;
    QTemporaryDir web_, profiles_;
    quint16 port_ = 0;
    QProcess host_;
    int runs_ = 0;
};

TEST_F(ResultsBoardInBrowser, RankingShowsRightAtAProjectorsAndAPhonesSize) {
    const QByteArray sample = sampleContestText();
    startServer(sample + ' ' + sample + ' ' + sample, 600); // longer than anyone types here
    auto *board = new ResultsBoard([this] { return engine_->settings().counting; }, engine_.get());
    engine_->addSink(board);
    QString error;
    ASSERT_TRUE(board->publishTo(web_.path(), engine_->results().all(), &error)) << error.toStdString();

    const struct {
        QByteArray number, name, className;
        Score score;
    } contestants[] = {
        {"1001", gbk::fromUtf8("李明"), gbk::fromUtf8("三年级二班"), {600, 812, 9}},
        {"1002", gbk::fromUtf8("王芳"), gbk::fromUtf8("三年级二班"), {600, 930, 4}},
        {"1003", "<script>document.title='x'</script>", "3&4", {600, 520, 40}},
        {"1004", gbk::fromUtf8("欧阳娜娜"), gbk::fromUtf8("三年级一班"), {420, 700, 2}},
        {"1005", "Zhao", gbk::fromUtf8("三年级一班"), {600, 812, 9}},
    };
    for (const auto &c : contestants) {
        Client *client = readyClient(c.number, c.name, c.className);
        client->setScore(c.score);
        client->submit();
        ASSERT_TRUE(waitFor([&] { return !client->confirmation().isEmpty(); }));
    }
    // Written after every result: the page holds all five by now.
    QFile page(QDir(web_.path()).filePath(kResultsBoardFile));
    ASSERT_TRUE(page.open(QIODevice::ReadOnly));
    ASSERT_TRUE(page.readAll().contains("Zhao"));

    const QString dom = QString::fromUtf8(chromium({"--dump-dom"}, {1024, 768}));
    // Decoded from GBK as the page declares: the Chinese names arrive as the contestants typed them.
    const int wang = dom.indexOf(QStringLiteral("王芳")), li = dom.indexOf(QStringLiteral("李明")),
              zhao = dom.indexOf(QStringLiteral("Zhao")), hostile = dom.indexOf(QStringLiteral("document.title"));
    ASSERT_GE(wang, 0) << dom.toStdString();
    EXPECT_TRUE(dom.contains(QStringLiteral("欧阳娜娜")));
    EXPECT_TRUE(dom.contains(QStringLiteral("三年级二班")));
    EXPECT_TRUE(dom.contains(QStringLiteral("5 人 · 计入第一次成绩")));
    // 王芳 92.6, 李明 and Zhao 80.3 (tied: both second, the earlier first), 欧阳娜娜 69.8 over the
    // contest's 600 s though she stopped at 420 s, the hostile name 48.0.
    EXPECT_LT(wang, li);
    EXPECT_LT(li, zhao);
    EXPECT_LT(zhao, dom.indexOf(QStringLiteral("欧阳娜娜")));
    EXPECT_LT(dom.indexOf(QStringLiteral("欧阳娜娜")), hostile);
    EXPECT_TRUE(dom.contains(QStringLiteral("<td class=\"place num\">2</td><td>1005</td>"))) << "ties share a place";
    // The contestant's text is text: no script element, the title untouched.
    EXPECT_TRUE(dom.contains(QStringLiteral("&lt;script&gt;document.title='x'&lt;/script&gt;")));
    EXPECT_FALSE(dom.contains(QStringLiteral("<script>")));
    EXPECT_TRUE(dom.contains(QStringLiteral("<title>成绩排名</title>")));
    EXPECT_TRUE(dom.contains(QStringLiteral("3&amp;4")));

    const QString shots = qEnvironmentVariableIsSet("TAVRIN_SCREENSHOTS") ? qEnvironmentVariable("TAVRIN_SCREENSHOTS")
                                                                          : profiles_.path();
    QDir().mkpath(shots);
    for (const auto &[name, size] : {std::pair{QStringLiteral("results-board-projector.png"), QSize(1024, 768)},
                                     std::pair{QStringLiteral("results-board-phone.png"), QSize(390, 844)}}) {
        const QString path = QDir(shots).filePath(name);
        QFile::remove(path);
        chromium({"--screenshot=" + path}, size);
        const QImage shot(path);
        ASSERT_FALSE(shot.isNull()) << name.toStdString();
        EXPECT_EQ(shot.width(), size.width());
    }
}

} // namespace
