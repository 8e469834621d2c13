#pragma once
// ClientSocket1Read's work: what the client does with each message of the contest server, and with
// the events around the connection (connected, errors, transfer end, silence). Knows no socket; the
// channels hand it whole frames and events.
#include "contest_client.h"
#include "protocol_texts.h"
#include "text_source.h"

#include <QByteArray>
#include <optional>

namespace tavrin {

class CommandDispatcher {
public:
    // Where the exchange stands; it decides what a lost connection means to the contestant.
    enum class Stage {
        Idle,     // not logged in: nothing expected from the server
        Login,    // channels opened, the text not yet accepted
        Contest,  // the text was accepted; the contest runs on this computer, and a lost
                  // connection is taken up again until the result is confirmed
        Finished, // the exchange is over (confirmation, restart, a server that refuses us)
    };

    CommandDispatcher(ContestClient &client, ControlLink &control, TextSource &text);

    // One complete message, opening mark first. Anything else is dropped without a reply.
    void handle(const QByteArray &frame);

    void loginStarted();      // both channels are being opened
    void connected();         // ClientSocket1Connect
    void connectionLost();    // ClientSocket1Error, or the server closed the connection
    void closedByClient();    // the windows closed the control channel themselves
    void transferEnded();     // the end marker arrived on the transfer channel
    void transferFailed();    // the transfer channel broke or could not deliver
    void serverSilent();      // nothing came from the server for too long during the login
    // The result report went out, or waits for the connection; kept until the server confirms.
    void resultReportSent(const QByteArray &message);

    Stage stage() const { return stage_; }

private:
    void versionCheck(const QByteArray &frame);
    void identify(const QByteArray &frame);
    void textComplete();
    void forceSubmit();
    void loginRefused(const QByteArray &frame);
    void echoCount(const QByteArray &frame);
    void contestSettings(const QByteArray &frame);
    void restartOrder();
    void resultReport(const QByteArray &frame);
    void lockClient();
    void unlockClient();
    void hint(int command, bool on);
    void textCheck(const QByteArray &frame);

    // Field 1 as an integer; on failure the conversion error is shown and nothing is returned.
    std::optional<int> integerField(const QByteArray &frame);
    void sendWithAddress(int command);
    void acknowledge(int command);
    // Length mismatch and failed transfers: back to the login window with the text dropped.
    void refuseTransferredText();
    // Every failure path of the login: closes the channel first, so its own errors stay quiet.
    void endLogin();
    void show(const texts::Message &message);
    // A lost connection or an ended exchange must not leave the contestant behind the lock.
    void endLock();
    // A forced submission and a confirmation end the exchange, so no unlock could come after
    // them: a lock still up is lifted first, and the unlock acknowledged while the server listens.
    void unlockBeforeTheExchangeEnds();
    // A server that refuses us after the text was accepted: the contest goes on offline.
    void stopResuming(const texts::Message &why);

    ContestClient &client_;
    ControlLink &control_;
    TextSource &text_;
    Stage stage_ = Stage::Idle;
    std::optional<QByteArray> unconfirmedReport_;
    bool lossShown_ = false; // the contestant heard of the lost connection once this contest
};

} // namespace tavrin
