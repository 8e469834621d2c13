#pragma once
// The real channels against the scripted server on loopback, with the fake windows.
#include "control_channel.h"
#include "fake_contest_client.h"
#include "gbk.h"
#include "frame.h"
#include "scripted_server.h"

#include <QElapsedTimer>
#include <QEventLoop>
#include <QTimer>
#include <functional>

namespace tavrin::test {

inline QByteArray gb(const char *utf8) { return gbk::fromUtf8(utf8); }
inline QByteArray msg(int command, const QByteArray &payload = {}) { return wire::BuildFrame(command, payload); }

// Runs the event loop until done() holds or the time is up; true when it held.
inline bool runUntil(const std::function<bool()> &done, int timeoutMs = 5000) {
    QElapsedTimer clock;
    clock.start();
    while (!done()) {
        if (clock.elapsed() > timeoutMs)
            return false;
        QEventLoop loop;
        QTimer::singleShot(2, &loop, &QEventLoop::quit);
        loop.exec();
    }
    return true;
}

struct ChannelRig {
    explicit ChannelRig(int replyTimeoutMs = 30000) {
        client.modal = true;
        settings.controlPort = server.controlPort();
        settings.transferPort = server.transferPort();
        settings.replyTimeoutMs = replyTimeoutMs;
    }
    void open() {
        channel = std::make_unique<ControlChannel>(client, settings);
        channel->open("127.0.0.1");
    }

    ScriptedServer server;
    FakeContestClient client;
    ChannelSettings settings;
    std::unique_ptr<ControlChannel> channel;
};

// The login up to the server's text check, with the text served as planned.
inline void scriptLogin(ScriptedServer &server, const TextPlan &plan, const QByteArray &settings = "300\xA1\xAC") {
    server.serveText(plan);
    server.expect(msg(1, "6.3.0"))
        .send(msg(1, "1"))
        .expect(msg(2, "1001\xA1\xACLi\xA1\xAC" "3"))
        .send(msg(2, "1"))
        .expect(msg(6, "0"))
        .send(msg(3))
        .expect(msg(7, "127.0.0.1"))
        .send(msg(7, settings))
        .expect(msg(15, "127.0.0.1"))
        .send(msg(15, QByteArray::number(plan.text.size())));
}

} // namespace tavrin::test
