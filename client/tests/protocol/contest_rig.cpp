/*
 * Runs the whole client against the loopback server with nobody at the keyboard. The rig prepares
 * client.ini, settings and link, then builds the main window; login() fills in and runs the modal
 * login window. Modal windows block their caller in a nested event loop, so a polling timer, which
 * still fires there, finds the active one and answers it. Expected report fields are read from the
 * widgets themselves.
 */
#include "contest_rig.h"

#include "input_methods.h"
#include "message_box.h"
#include "mg_gonggao.h"
#include "mg_login.h"
#include "mg_suoding.h"
#include "mg_welcome.h"
#include "status_text.h"
#include "myedit.h"

#include <QApplication>
#include <QFile>
#include <QInputMethodEvent>
#include <QLineEdit>
#include <QPushButton>
#include <QTest>

namespace tavrin::test {

// Holds a reference to the rig's pointer, not its value: the driver is built while that pointer is
// still null and sees the window once the rig has set it.
ModalDriver::ModalDriver(Tmain *&main) : main_(main) {
    poll_.setInterval(5);
    connect(&poll_, &QTimer::timeout, this, &ModalDriver::look);
    poll_.start();
    // Installed on the application, it also sees lock windows created later.
    qApp->installEventFilter(this);
}

ModalDriver::~ModalDriver() { qApp->removeEventFilter(this); }

bool ModalDriver::eventFilter(QObject *watched, QEvent *event) {
    if (event->type() == QEvent::Show && qobject_cast<Tsuoding *>(watched))
        ++locks;
    return QObject::eventFilter(watched, event);
}

void ModalDriver::look() {
    QWidget *modal = QApplication::activeModalWidget();
    if (auto *splash = qobject_cast<Twelcome *>(modal)) {
        splash->Timer1Timer();
    } else if (auto *box = qobject_cast<QMessageBox *>(modal)) {
        // Text and caption are copied before done() ends the box.
        boxes << Box{box->property(kMessageTextProperty).toByteArray(),
                     box->property(kMessageCaptionProperty).toByteArray()};
        box->done(box->standardButtons() & QMessageBox::Yes ? QMessageBox::Yes : QMessageBox::Ok);
    } else if (auto *notice = qobject_cast<Tchengji *>(modal)) {
        // While the button is disabled the notice is left alone, and a later poll tries again.
        if (notice->Button1->isEnabled()) {
            notices << Notice{notice->Label4->bytes(), notice->resu->bytes(), notice->Label3->bytes()};
            notice->Button1Click();
        }
    } else if (qobject_cast<Tsuoding *>(modal)) {
        // Once true it stays true, so a single poll that finds the clock running is enough.
        clockRanWhileLocked = clockRanWhileLocked || (main_ && main_->Timer2.isActive());
    }
}

ContestRig::ContestRig(QList<QByteArray> inputMethods, const QByteArray &clientIni) {
    if (!clientIni.isEmpty()) {
        QFile ini(dir.filePath("client.ini"));
        if (!ini.open(QIODevice::WriteOnly) || ini.write(clientIni) != clientIni.size())
            qFatal("cannot write client.ini for the rig");
    }
    settings.controlPort = server.controlPort();
    settings.transferPort = server.transferPort();
    settings.replyTimeoutMs = 3000;
    settings.reconnectDelaysMs = {50, 100, 200};
    TmainSetup setup;
    setup.iniPath = dir.filePath("client.ini");
    setup.makeLink = [this](ContestClient &client) {
        auto link = std::make_unique<ControlChannel>(client, settings);
        // The returned link owns the channel; this pointer only observes it and is valid no longer
        // than that owner keeps it.
        channel = link.get();
        return link;
    };
    // Counting instead of quitting keeps the test process alive.
    setup.endProgram = [this] { ++endRequests; };
    setup.inputMethods = std::make_unique<FixedInputMethods>(std::move(inputMethods));
    main_ = std::make_unique<Tmain>(std::move(setup));
    mainWindow = main_.get();
}

ContestRig::~ContestRig() = default;

bool ContestRig::login(const std::function<bool()> &stop) {
    Tlogin *window = main_->login();
    // Queued before exec(), it runs once the login window's own loop turns.
    QTimer::singleShot(0, window, [window] {
        window->Edit1->setText("127.0.0.1");
        window->Edit2->setText("Li");
        window->Edit3->setText("1001");
        window->Edit4->setText("3");
        window->Button1Click();
    });
    QTimer watch;
    watch.setInterval(10);
    QElapsedTimer clock;
    clock.start();
    QObject::connect(&watch, &QTimer::timeout, window, [&] {
        // The ten-second limit closes the window even without a stop condition, so a stuck login
        // returns false instead of hanging.
        if ((stop && stop()) || clock.elapsed() > 10000)
            window->close();
    });
    watch.start();
    window->exec();
    return main_->isVisible() && endRequests == 0;
}

void ContestRig::type(const QByteArray &text) { QTest::keyClicks(main_->temp, QString::fromLatin1(text)); }

void ContestRig::commit(const QString &text) {
    QInputMethodEvent event;
    event.setCommitString(text);
    QCoreApplication::sendEvent(main_->temp, &event);
}

// The order is that of the report: number, name, time used, the two static texts, the total and
// the class.
QList<QByteArray> ContestRig::reportNow() const {
    const Tmain &m = *main_;
    return {m.usernumbLabel->bytes(), m.usernameLabel->bytes(), m.usertime->bytes(),  m.StaticText2->bytes(),
            m.StaticText1->bytes(),   m.totaolzishu->bytes(),   m.login()->className()};
}

QByteArray ContestRig::loginCaption() const { return main_->login()->Button1Caption(); }
bool ContestRig::connected() const { return channel && channel->isConnected(); }

} // namespace tavrin::test
