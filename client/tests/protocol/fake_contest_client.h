#pragma once
// A ContestClient that keeps the windows' state in plain members and logs every call in order,
// in display text, so that a test reads like the steps it expects. With `modal` set, the lock
// window and the notice window run nested event loops the way the real windows do.
#include "contest_client.h"

#include <QByteArray>
#include <QEventLoop>
#include <QList>
#include <QString>
#include <QStringList>
#include <functional>

namespace tavrin::test {

class FakeContestClient : public ContestClient {
public:
    QByteArray number = "1001";
    QByteArray name = "Li";
    QByteArray klass = "3";
    QByteArray text;
    QByteArray lock;
    QByteArray zztime;
    QByteArray totalpage;
    QList<QByteArray> inputMethods;
    bool modal = false;
    // Called from inside showMessage, while its (pretend) box is open.
    std::function<void()> whileMessageOpen;
    QStringList log;

    QByteArray usernumb() const override { return number; }
    QByteArray username() const override { return name; }
    QByteArray loginClass() const override { return klass; }
    void setContestSeconds(const QByteArray &value) override;
    void setTotalPage(const QByteArray &value) override;
    void setContestText(const QByteArray &value) override;
    QByteArray contestText() const override { return text; }
    int countTextChars() override;
    void showMessage(const QByteArray &message, const QByteArray &caption, MessageIcon icon) override;
    void loginFailed(const QByteArray &buttonCaption) override;
    void closeLoginWindow() override { log << "closeLoginWindow"; }
    void showMainWindow() override { log << "showMainWindow"; }
    void hideMainWindow() override { log << "hideMainWindow"; }
    QList<QByteArray> installedInputMethods() const override;
    void requireInputMethod(const QByteArray &method) override;
    void setHintMode(bool on) override { log << (on ? "hint on" : "hint off"); }
    QByteArray lockState() const override { return lock; }
    void setLockState(const QByteArray &state) override;
    void stopContestClock() override { log << "stopContestClock"; }
    void restartContestClockIfRunning() override { log << "restartContestClockIfRunning"; }
    void showLockWindowModal() override;
    void closeLockWindow() override;
    void forceSubmit() override;
    void confirmResult(const QByteArray &confirmation) override;
    void endProgram() override { log << "endProgram"; }

    // Message boxes shown, as bytes: text, caption and icon.
    struct Box {
        QByteArray text;
        QByteArray caption;
        MessageIcon icon;
    };
    QList<Box> boxes;

private:
    void runModal(QEventLoop *&running, const char *window);
    QEventLoop *lockLoop_ = nullptr;
    QEventLoop *noticeLoop_ = nullptr;
};

} // namespace tavrin::test
