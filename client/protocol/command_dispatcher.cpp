/*
 * Server commands arrive here as frames and become calls on the contest client, with replies going
 * out through the control link. A login runs as a chain in which each answer triggers the next
 * request: version check, identification, text transfer, contest settings, text check. `stage_`
 * ties the handlers together: the same refusal or lost connection ends a login, but during a
 * contest it either leaves room to resume or finishes the exchange. A result report is kept until
 * the server confirms it, so that it can be sent again after a reconnect.
 */
#include "command_dispatcher.h"

#include "frame.h"
#include "typing_board.h"
#include "wire_constants.h"

#include <cstdlib>
#include <limits>

namespace tavrin {
namespace {

// The range is tested on the wide value before the cast: 2147483648 fits a long long but yields
// nothing here instead of a wrapped int.
std::optional<int> toInt(const QByteArray &text) {
    long long value = 0;
    if (!wire::ParseDecimal(text, &value) || value < std::numeric_limits<int>::min() ||
        value > std::numeric_limits<int>::max())
        return std::nullopt;
    return static_cast<int>(value);
}

} // namespace

CommandDispatcher::CommandDispatcher(ContestClient &client, ControlLink &control, TextSource &text)
    : client_(client), control_(control), text_(text) {}

// Dispatch does not look at `stage_`; handlers whose outcome depends on it test it themselves.
void CommandDispatcher::handle(const QByteArray &frame) {
    if (!frame.startsWith(wire::kFrameMark))
        return;
    switch (wire::FrameCommand(frame)) {
    case wire::VersionCheck: return versionCheck(frame);
    case wire::Identify: return identify(frame);
    case wire::TextComplete: return textComplete();
    case wire::ForceSubmit: return forceSubmit();
    case wire::LoginRefused: return loginRefused(frame);
    case wire::EchoCount: return echoCount(frame);
    case wire::ContestSettings: return contestSettings(frame);
    case wire::RestartOrder: return restartOrder();
    case wire::ResultReport: return resultReport(frame);
    case wire::LockClient: return lockClient();
    case wire::UnlockClient: return unlockClient();
    case wire::HintOn: return hint(wire::HintOn, true);
    case wire::HintOff: return hint(wire::HintOff, false);
    case wire::TextCheck: return textCheck(frame);
    default: return; // 0, StartNotice and unknown numbers have no entry
    }
}

void CommandDispatcher::loginStarted() { stage_ = Stage::Login; }

void CommandDispatcher::connected() { control_.send(wire::BuildFrame(wire::VersionCheck, wire::kClientVersion)); }

// Idle and Finished ignore the loss, so a connection closed on purpose raises no error. In a
// contest the stage stays as it is, which lets the next versionCheck and identify take the contest
// up again.
void CommandDispatcher::connectionLost() {
    if (stage_ == Stage::Login) {
        endLogin();
        client_.loginFailed(texts::loginCaptionAfterError());
        show(texts::connectionError());
    } else if (stage_ == Stage::Contest) {
        // The unlock order could not arrive over a lost connection, so the lock is lifted locally.
        endLock();
        if (!lossShown_) {
            lossShown_ = true;
            show(texts::connectionDropped());
        }
    }
}

// Stored before sending: if the connection drops before resultReport confirms it, identify sends
// the same message again.
void CommandDispatcher::resultReportSent(const QByteArray &message) {
    unconfirmedReport_ = message;
    control_.send(message);
}

void CommandDispatcher::closedByClient() {
    if (stage_ == Stage::Login)
        stage_ = Stage::Idle;
    else if (stage_ == Stage::Contest)
        stage_ = Stage::Finished;
}

void CommandDispatcher::transferEnded() { control_.send(wire::BuildFrame(wire::EchoCount, "0")); }

// Once the contest has begun the text is already accepted, so a late transfer failure must not
// wipe it.
void CommandDispatcher::transferFailed() {
    if (stage_ == Stage::Login)
        refuseTransferredText();
}

void CommandDispatcher::serverSilent() {
    if (stage_ != Stage::Login)
        return;
    // With a transfer under way, the stream must be closed and the text cleared as well, which the
    // plain login failure below does not do.
    if (text_.receiving())
        return refuseTransferredText();
    endLogin();
    client_.loginFailed(texts::loginCaptionAfterError());
    show(texts::serverSilent());
}

// Only a first field of exactly "1" is acceptance; an empty or missing field counts as refusal.
void CommandDispatcher::versionCheck(const QByteArray &frame) {
    if (wire::FrameField(frame, 1) == "1") {
        // Also when the contest is taken up again: the server learns who is back.
        control_.send(wire::BuildFrame(wire::Identify, client_.usernumb() + wire::kFieldSeparator +
                                                           client_.username() + wire::kFieldSeparator +
                                                           client_.loginClass()));
        return;
    }
    if (stage_ == Stage::Contest)
        return stopResuming(texts::versionRefused());
    endLogin();
    show(texts::versionRefused());
    client_.loginFailed(texts::loginCaptionAfterCheck());
}

void CommandDispatcher::identify(const QByteArray &frame) {
    if (stage_ == Stage::Contest) {
        // Back after a lost connection: the text is here already; only the result is owed.
        if (unconfirmedReport_)
            control_.send(*unconfirmedReport_);
        return;
    }
    // The number itself is not used; a field that is not one stops the login chain here, before
    // any text is requested.
    if (!integerField(frame))
        return;
    client_.setContestText({});
    text_.requestText();
}

void CommandDispatcher::textComplete() {
    // Without a stream (no Identify before, or a second TextComplete) there is nothing to take.
    const auto text = text_.takeText();
    if (!text)
        return;
    client_.setContestText(*text);
    sendWithAddress(wire::ContestSettings);
}

// `stage_` is left alone: the exchange ends later, when resultReport arrives.
void CommandDispatcher::forceSubmit() {
    // The notice must be seen.
    unlockBeforeTheExchangeEnds();
    client_.forceSubmit();
}

void CommandDispatcher::loginRefused(const QByteArray &frame) {
    if (stage_ == Stage::Contest)
        return stopResuming(texts::loginRefused(wire::FrameField(frame, 1)));
    endLogin();
    client_.loginFailed(texts::loginCaptionAfterRefusal());
    show(texts::loginRefused(wire::FrameField(frame, 1)));
    client_.hideMainWindow();
}

void CommandDispatcher::echoCount(const QByteArray &frame) {
    // Widened before adding, so 2147483647 is answered with 2147483648 rather than overflowing.
    if (const auto n = integerField(frame))
        control_.send(wire::BuildFrame(wire::EchoCount, QByteArray::number(static_cast<long long>(*n) + 1)));
}

void CommandDispatcher::contestSettings(const QByteArray &frame) {
    client_.setContestSeconds(wire::FrameField(frame, 1));
    const QByteArray method = wire::FrameField(frame, 2);
    // An empty method field means that no input method is required, so the chain moves straight on
    // to the text check.
    if (method.isEmpty())
        return sendWithAddress(wire::TextCheck);
    if (client_.installedInputMethods().contains(method)) {
        client_.requireInputMethod(method);
        return sendWithAddress(wire::TextCheck);
    }
    endLogin();
    show(texts::inputMethodMissing(method));
    client_.loginFailed(texts::loginCaptionAfterCheck());
}

void CommandDispatcher::restartOrder() {
    stage_ = Stage::Finished;
    control_.close();
    show(texts::restartOrdered());
    client_.endProgram();
}

// The unlock sends an acknowledgement, so it has to run before the control link is closed.
void CommandDispatcher::resultReport(const QByteArray &frame) {
    // A lock can come before the confirmation: put back on a client that returns with its report.
    unlockBeforeTheExchangeEnds();
    unconfirmedReport_.reset();
    stage_ = Stage::Finished;
    control_.close();
    client_.confirmResult(wire::FrameField(frame, 1));
}

void CommandDispatcher::lockClient() {
    // A repeated lock order is dropped without an acknowledgement, so the clock is not stopped
    // twice and no second lock window opens.
    if (client_.lockState() == texts::kLocked)
        return;
    client_.stopContestClock();
    client_.setLockState(texts::kLocked);
    // Acknowledged before the modal window opens, since that call may not return until the window
    // is closed.
    acknowledge(wire::LockClient);
    client_.showLockWindowModal();
}

void CommandDispatcher::unlockClient() {
    client_.setLockState(texts::kUnlocking);
    acknowledge(wire::UnlockClient);
    client_.closeLockWindow();
    client_.restartContestClockIfRunning();
}

void CommandDispatcher::hint(int command, bool on) {
    client_.setHintMode(on);
    acknowledge(command);
}

void CommandDispatcher::textCheck(const QByteArray &frame) {
    // An announced length that is not a number cannot confirm the text: refuse it like a mismatch.
    const auto announced = toInt(wire::FrameField(frame, 1));
    // The difference is taken in long long, so even an announced length of -2147483648 cannot
    // overflow.
    if (!announced || std::llabs(static_cast<long long>(*announced) - client_.contestText().size()) >
                          wire::kTextLengthTolerance)
        return refuseTransferredText();

    // From here on a lost connection is something to resume from, no longer a failed login.
    stage_ = Stage::Contest;
    const int characters = client_.countTextChars();
    // A negative count is the mark for a text with double-byte characters, not a length.
    if (characters < 0) {
        stage_ = Stage::Finished;
        show(texts::doubleByteText());
        client_.endProgram();
    }
    client_.setTotalPage(QByteArray::number(TypingBoard::pageCount(characters)));
    client_.showMainWindow();
    client_.closeLoginWindow();
}

// Tells the user about a bad field but leaves the stage and the connection untouched; callers
// simply stop.
std::optional<int> CommandDispatcher::integerField(const QByteArray &frame) {
    const QByteArray field = wire::FrameField(frame, 1);
    const auto value = toInt(field);
    if (!value)
        show(texts::notAnInteger(field));
    return value;
}

void CommandDispatcher::sendWithAddress(int command) {
    control_.send(wire::BuildFrame(command, control_.localAddress()));
}

// The separator is sent even though no second field follows it.
void CommandDispatcher::acknowledge(int command) {
    control_.send(wire::BuildFrame(command, client_.usernumb() + wire::kFieldSeparator));
}

void CommandDispatcher::refuseTransferredText() {
    // Leaves the Login stage first, so a failure reported while the stream closes finds
    // transferFailed inactive and the refusal does not run twice.
    endLogin();
    text_.close();
    client_.loginFailed(texts::loginCaptionAfterCheck());
    client_.setContestText({});
    show(texts::transferFailed());
    client_.hideMainWindow();
}

// Does the work of unlockClient without the acknowledgement, as the link is lost or about to be
// closed.
void CommandDispatcher::endLock() {
    if (client_.lockState() != texts::kLocked)
        return;
    client_.setLockState(texts::kUnlocking);
    client_.closeLockWindow();
    client_.restartContestClockIfRunning();
}

void CommandDispatcher::unlockBeforeTheExchangeEnds() {
    if (client_.lockState() == texts::kLocked)
        unlockClient();
}

// Unlike endLogin, this neither reports a failed login nor returns to Idle. The stage changes
// before the close, so a loss reported by closing is ignored.
void CommandDispatcher::stopResuming(const texts::Message &why) {
    stage_ = Stage::Finished;
    control_.close();
    show(why);
}

void CommandDispatcher::endLogin() {
    // A lock put back on a returning row can come before the text: no unlock follows a failed login.
    endLock();
    stage_ = Stage::Idle;
    control_.close();
}

void CommandDispatcher::show(const texts::Message &message) {
    client_.showMessage(message.text, message.caption, message.icon);
}

} // namespace tavrin
