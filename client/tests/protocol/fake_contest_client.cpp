#include "fake_contest_client.h"

#include "gbk.h"

#include <QTimer>

namespace tavrin::test {
namespace {

QString shown(const QByteArray &bytes) { return gbk::toDisplay(bytes); }

const char *iconName(MessageIcon icon) {
    switch (icon) {
    case MessageIcon::Error: return "error";
    case MessageIcon::Warning: return "warning";
    case MessageIcon::Question: return "question";
    case MessageIcon::Information: return "information";
    }
    return "?";
}

} // namespace

// Runs a modal window's loop until closed; a window nobody closes would hang the test, so it gives
// up after a while and says so.
void FakeContestClient::runModal(QEventLoop *&running, const char *window) {
    log << QString("show%1Modal").arg(window);
    if (!modal)
        return;
    QEventLoop loop;
    running = &loop;
    QTimer::singleShot(5000, &loop, [&loop, this, window] {
        log << QString("%1 never closed").arg(window);
        loop.quit();
    });
    loop.exec();
    running = nullptr;
    log << QString("%1 closed").arg(window);
}

void FakeContestClient::setContestSeconds(const QByteArray &value) {
    zztime = value;
    log << "zztime " + shown(value);
}

void FakeContestClient::setTotalPage(const QByteArray &value) {
    totalpage = value;
    log << "totalpage " + shown(value);
}

void FakeContestClient::setContestText(const QByteArray &value) {
    text = value;
    log << QString("contest text %1 bytes").arg(value.size());
}

// Plain bytes count, carriage returns and line feeds do not; any double-byte character gives -1.
int FakeContestClient::countTextChars() {
    int count = 0;
    for (const char c : text) {
        if (static_cast<unsigned char>(c) >= 0x80)
            return -1;
        if (c != '\r' && c != '\n')
            ++count;
    }
    return count;
}

void FakeContestClient::showMessage(const QByteArray &message, const QByteArray &caption, MessageIcon icon) {
    boxes.push_back({message, caption, icon});
    log << QString("message [%1] [%2] %3").arg(shown(message), shown(caption), iconName(icon));
    if (whileMessageOpen)
        whileMessageOpen();
}

void FakeContestClient::loginFailed(const QByteArray &buttonCaption) { log << "loginFailed [" + shown(buttonCaption) + "]"; }

QList<QByteArray> FakeContestClient::installedInputMethods() const {
    const_cast<FakeContestClient *>(this)->log << "installedInputMethods";
    return inputMethods;
}

void FakeContestClient::requireInputMethod(const QByteArray &method) { log << "requireInputMethod " + shown(method); }

void FakeContestClient::setLockState(const QByteArray &state) {
    lock = state;
    log << "lockState " + shown(state);
}

void FakeContestClient::showLockWindowModal() { runModal(lockLoop_, "LockWindow"); }

void FakeContestClient::closeLockWindow() {
    log << "closeLockWindow";
    // The lock window lets itself be closed only while its label reads "解锁", and empties it.
    if (lock == gbk::fromUtf8("解锁")) {
        lock.clear();
        if (lockLoop_)
            lockLoop_->quit();
    }
}

// The server's submission: the report goes out, then the notice window waits for the confirmation.
void FakeContestClient::forceSubmit() {
    log << "forceSubmit";
    runModal(noticeLoop_, "NoticeWindow");
}

void FakeContestClient::confirmResult(const QByteArray &confirmation) {
    log << "confirmResult " + shown(confirmation);
    if (noticeLoop_)
        noticeLoop_->quit();
}

} // namespace tavrin::test
