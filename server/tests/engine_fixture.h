#pragma once
// A headless engine on loopback with ephemeral ports, a journal in a temporary folder, and
// simulated clients to drive it.
#include "contest_engine.h"
#include "contest_text.h"
#include "kept_contest.h"
#include "frame.h"
#include "frame_reader.h"
#include "simulator/simulated_client.h"
#include "wire_constants.h"

#include <QFile>
#include <QTemporaryDir>
#include <QTest>
#include <gtest/gtest.h>
#include <memory>

// A control connection driven message by message, for exchanges the simulator does not make
// (a client that takes its time to answer, one that comes back without downloading).
class RawControl {
public:
    explicit RawControl(quint16 port) {
        socket_.connectToHost("127.0.0.1", port);
        socket_.waitForConnected(2000);
    }

    void send(int command, const QByteArray &payload) {
        socket_.write(wire::BuildFrame(command, payload));
        socket_.flush();
    }
    void sendBytes(const QByteArray &bytes) {
        socket_.write(bytes);
        socket_.flush();
    }
    // The next frame from the server; empty when none comes within `ms`.
    QByteArray next(int ms = 5000) {
        std::optional<QByteArray> frame;
        static_cast<void>(QTest::qWaitFor([&] {
            reader_.feed(socket_.readAll());
            frame = reader_.next();
            return frame.has_value();
        }, ms));
        return frame.value_or(QByteArray());
    }
    // Version and identity, as a client that logs in (or comes back) sends them.
    bool identify(const QByteArray &number, const QByteArray &name, const QByteArray &className = "3") {
        send(wire::VersionCheck, wire::kClientVersion);
        if (next() != wire::BuildFrame(wire::VersionCheck, "1"))
            return false;
        send(wire::Identify, number + wire::kFieldSeparator + name + wire::kFieldSeparator + className);
        return wire::FrameCommand(next()) == wire::Identify;
    }
    QTcpSocket &socket() { return socket_; }

private:
    QTcpSocket socket_;
    wire::FrameReader reader_;
};

class EngineFixture : public ::testing::Test {
protected:
    using Engine = tavrin::server::ContestEngine;
    using Client = tavrin::sim::SimulatedClient;

    // Loopback, free ports, the fixture's journal, keep-alive and kept contest.
    tavrin::server::ServerSetup serverSetup() const {
        tavrin::server::ServerSetup setup;
        setup.address = QHostAddress::LocalHost;
        setup.controlPort = 0;
        setup.transferPort = 0;
        setup.journalPath = journalPath();
        setup.keepAlive = keepAlive_;
        setup.keptContestPath = keptContestPath_;
        return setup;
    }

    void startServer(QByteArray text = tavrin::server::sampleContestText(), int seconds = 300) {
        engine_.reset();
        tavrin::server::ContestSettings settings;
        settings.text = std::move(text);
        settings.textSource = "test";
        settings.contestSeconds = seconds;
        engine_ = std::make_unique<Engine>(serverSetup(), settings);
        QString error;
        ASSERT_TRUE(engine_->start(&error)) << error.toStdString();
    }

    // The engine as tavrin-server makes it after a restart, not yet started: the old one goes
    // down (writing what waits, the roster kept) and the kept contest is reopened.
    void reopenKeptContest() {
        engine_.reset();
        clients_.clear();
        QString error;
        const auto kept = tavrin::server::readKeptContest(keptContestPath_, &error);
        ASSERT_TRUE(kept.has_value()) << error.toStdString();
        engine_ = std::make_unique<Engine>(serverSetup(), kept->settings);
        engine_->reopen(*kept);
    }

    Client *connectClient(const QByteArray &number, const QByteArray &name, const QByteArray &className = "3") {
        clients_.push_back(std::make_unique<Client>("127.0.0.1", engine_->controlPort(), engine_->transferPort(),
                                                    tavrin::sim::Identity{number, name, className}));
        clients_.back()->start();
        return clients_.back().get();
    }

    Client *readyClient(const QByteArray &number, const QByteArray &name, const QByteArray &className = "3") {
        Client *client = connectClient(number, name, className);
        EXPECT_TRUE(QTest::qWaitFor([&] { return client->isReady(); }, 5000)) << number.constData();
        return client;
    }

    static bool waitFor(const std::function<bool()> &condition, int ms = 5000) {
        return QTest::qWaitFor(condition, ms);
    }

    const tavrin::server::RosterRow *row(const QByteArray &number) const {
        for (const auto &r : engine_->roster().rows())
            if (r.number == number)
                return &r;
        return nullptr;
    }

    QString journalPath() const { return dir_.filePath("results.journal"); }

    // The journal's result lines, header left out.
    QList<QByteArray> journalLines() const {
        QFile file(journalPath());
        if (!file.open(QIODevice::ReadOnly))
            return {};
        QList<QByteArray> lines = file.readAll().split('\n');
        lines.removeIf([](const QByteArray &line) { return line.isEmpty() || line.startsWith('#'); });
        return lines;
    }

    QTemporaryDir dir_;
    tavrin::server::KeepAlive keepAlive_;
    QString keptContestPath_; // empty: the contest is not kept
    std::unique_ptr<Engine> engine_;
    std::vector<std::unique_ptr<Client>> clients_;
};
