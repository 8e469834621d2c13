#pragma once
// Helpers for the window tests: a main window with a recorded link, and acting on modal windows
// from inside their own event loop.
#include "fake_control_link.h"
#include "mg_main.h"

#include <QApplication>
#include <QByteArray>
#include <QPointer>
#include <QTemporaryDir>
#include <QTimer>
#include <functional>
#include <memory>

namespace tavrin::test {

// Calls act with the next modal widget of type T once it is the active modal widget. The watch
// ends after that one call; delete the returned timer to end it earlier.
template <typename T> QPointer<QTimer> onNextModal(std::function<void(T *)> act) {
    auto *poll = new QTimer(qApp);
    poll->setInterval(2);
    QObject::connect(poll, &QTimer::timeout, [poll, act] {
        if (auto *widget = qobject_cast<T *>(QApplication::activeModalWidget())) {
            poll->stop();
            poll->deleteLater();
            act(widget);
        }
    });
    poll->start();
    return poll;
}

// The bytes a message box was given, and its caption's.
QByteArray messageText(QWidget *box);
QByteArray messageCaption(QWidget *box);
// Closes the next message box with the given button, noting its text bytes in *text.
void answerNextMessage(int button, QByteArray *text = nullptr);

// A main window as the program makes it, with its splash closed at once.
struct MainFixture {
    explicit MainFixture(const QString &idlePicture = {});
    ~MainFixture();

    QTemporaryDir dir;
    QString iniPath;
    FakeControlLink *link = nullptr;
    int endRequests = 0;
    std::unique_ptr<Tmain> main;
};

// A downloaded, accepted text: the main window ready for the start button.
void acceptText(Tmain &main, const QByteArray &text);

} // namespace tavrin::test
