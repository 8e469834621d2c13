// The export in this process: what it returns, what it leaves running and what it cleans up.
#include "Vostrel1.h"
#include "tray_icon.h"

#include <gtest/gtest.h>

#include <QCoreApplication>
#include <QDir>
#include <QHostAddress>
#include <QTcpServer>

// Declared by hand, so it must be kept in step with the definition: with C linkage the linker does
// not notice differing parameters.
extern "C" int tolmiis(const char *, const char *, const char *);

namespace {

// Icons alive right now, raised and lowered by CountedIcon; the tests read it to see that a
// window's icon goes when the window does.
int liveIcons = 0;

class CountedIcon : public vostrel::TrayIcon {
public:
    CountedIcon() { ++liveIcons; }
    ~CountedIcon() override { --liveIcons; }
};

std::unique_ptr<vostrel::TrayIcon> countedIcon(const QString &) { return std::make_unique<CountedIcon>(); }

class Tolmiis : public ::testing::Test {
protected:
    void SetUp() override { vostrel::setTrayIconFactory(countedIcon); }
    void TearDown() override {
        // Finds windows only while an application exists. Where the test body held its own
        // application, that one is already gone and took its child windows along. The library
        // keeps QPointers, which turn null on deletion, so it does not delete these windows again.
        for (vostrel::Ttolmweb *w : windows())
            delete w;
        vostrel::setTrayIconFactory(nullptr);
    }
    // Returns a copy of the list, because deleting a window changes the children() list that is
    // walked here.
    static std::vector<vostrel::Ttolmweb *> windows() {
        std::vector<vostrel::Ttolmweb *> all;
        if (QCoreApplication::instance())
            for (QObject *child : QCoreApplication::instance()->children())
                if (auto *w = dynamic_cast<vostrel::Ttolmweb *>(child))
                    all.push_back(w);
        return all;
    }
    // Port 0 lets the system pick a free port; the probe gives it up on return so that the server
    // under test can bind it.
    static QByteArray freePort() {
        QTcpServer probe;
        probe.listen(QHostAddress::AnyIPv4, 0);
        return QByteArray::number(probe.serverPort());
    }
    static bool portTaken(const QByteArray &port) {
        QTcpServer probe;
        return !probe.listen(QHostAddress::AnyIPv4, port.toUShort());
    }
    const QByteArray dir = QDir::tempPath().toLocal8Bit();
};

TEST_F(Tolmiis, MakesAnApplicationWhenTheHostHasNone) {
    // Holds only if nothing earlier in this process made an application. The one tolmiis makes is
    // not deleted and outlives the test.
    ASSERT_EQ(QCoreApplication::instance(), nullptr);
    const QByteArray port = freePort();
    EXPECT_EQ(tolmiis(dir, port, ""), 1);
    EXPECT_NE(QCoreApplication::instance(), nullptr);
    EXPECT_TRUE(portTaken(port));
    EXPECT_EQ(liveIcons, 1);
}

TEST_F(Tolmiis, RefusesPortTextsThatNameNoPort) {
    int argc = 1;
    char name[] = "t", *argv[] = {name, nullptr};
    QCoreApplication app(argc, argv);
    for (const QByteArray &text : {QByteArray(""), QByteArray(32, '1'), QByteArray("no-such-service-x"), QByteArray("70000")}) {
        EXPECT_EQ(tolmiis(dir, text, ""), 0) << text.constData();
        EXPECT_EQ(liveIcons, 0) << "a failed start leaves no icon";
        EXPECT_TRUE(windows().empty());
    }
    // The export turns null pointers into empty texts, so a null port is refused like "".
    EXPECT_EQ(tolmiis(dir, nullptr, nullptr), 0);
}

TEST_F(Tolmiis, PortInUseFailsAndTheFirstServerGoesOn) {
    int argc = 1;
    char name[] = "t", *argv[] = {name, nullptr};
    QCoreApplication app(argc, argv);
    const QByteArray port = freePort();
    ASSERT_EQ(tolmiis(dir, port, ""), 1);
    // The second start deletes only its own new window, so the icon and window counts stay at 1.
    EXPECT_EQ(tolmiis(dir, port, ""), 0);
    EXPECT_EQ(liveIcons, 1);
    EXPECT_EQ(windows().size(), 1u);
    EXPECT_TRUE(portTaken(port));
}

TEST_F(Tolmiis, TwoPortsTwoServersAndClosingOneFreesItsPort) {
    int argc = 1;
    char name[] = "t", *argv[] = {name, nullptr};
    QCoreApplication app(argc, argv);
    const QByteArray first = freePort(), second = freePort();
    ASSERT_EQ(tolmiis(dir, first, ""), 1);
    ASSERT_EQ(tolmiis(dir, second, ""), 1);
    EXPECT_EQ(liveIcons, 2);
    ASSERT_EQ(windows().size(), 2u);
    for (vostrel::Ttolmweb *w : windows())
        if (w->HttpServer1->listeningPort() == first.toUShort())
            w->FormClose();
    // No event loop runs in this test, so deferred deletions have to be delivered by hand before
    // the port and the icon count are checked.
    QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
    EXPECT_FALSE(portTaken(first));
    EXPECT_TRUE(portTaken(second));
    EXPECT_EQ(liveIcons, 1);
}

} // namespace
