#pragma once
// The control link as the windows see it, recorded: what was opened, sent and closed.
#include "contest_client.h"

#include <QByteArrayList>
#include <QStringList>
#include <functional>

namespace tavrin::test {

class FakeControlLink : public ControlLink {
public:
    void open(const QString &host) override {
        opened << host;
        connected = true;
    }
    bool isConnected() const override { return connected; }
    void close() override {
        ++closes;
        connected = false;
    }
    void send(const QByteArray &message) override {
        if (onSend)
            onSend(message);
        if (connected)
            sent << message;
    }
    QByteArray localAddress() const override { return "10.1.2.3"; }

    QStringList opened;
    QByteArrayList sent;
    int closes = 0;
    bool connected = true;
    std::function<void(const QByteArray &)> onSend;
};

} // namespace tavrin::test
