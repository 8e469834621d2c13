#pragma once
// A TCP proxy between the contestant's program and the contest server, one listener per channel,
// that breaks the connections the way a classroom network does: it drops every connection,
// refuses new ones for a while, slips bytes into either direction, and follows a restarted server
// to its new ports. Everything it forwarded is kept, per connection, for the tests to read.
#include "control_reader.h"

#include <QByteArray>
#include <QList>
#include <QObject>
#include <QTcpServer>
#include <functional>
#include <memory>
#include <optional>
#include <vector>

namespace fault {

enum class Channel { Control, Transfer };
enum class Toward { Client, Server };

// What the proxy does with one chunk it is about to forward.
struct Verdict {
    bool drop = false;  // drop every connection instead of forwarding the chunk
    QByteArray prefix;  // bytes slipped in before the chunk
};

// What one connection carried each way, injected bytes included, in order.
struct Conversation {
    Channel channel = Channel::Control;
    QByteArray toServer;
    QByteArray toClient;
};

class FaultProxy : public QObject {
public:
    // Sees every chunk before it is forwarded; `sofar` is its connection's traffic before it.
    using Tap = std::function<Verdict(Channel, Toward, const QByteArray &chunk, const Conversation &sofar)>;

    FaultProxy();
    ~FaultProxy() override;

    bool listen(QString *error);
    quint16 port(Channel channel) const;
    // Where new connections go; connections already up stay with the server they reached.
    void followServer(quint16 controlPort, quint16 transferPort);

    void setTap(Tap tap) { tap_ = std::move(tap); }
    void dropAll();
    // While refusing, nothing listens on the proxy's ports: a connection attempt is refused.
    void setRefusing(bool refusing);
    // Writes bytes on the newest control connection that is up; false when there is none.
    bool inject(Toward toward, const QByteArray &bytes);

    bool controlLive() const;
    // The traffic of the newest control connection that is up; none when none is.
    std::optional<Conversation> liveControl() const;
    // Every connection the proxy accepted on the channel, oldest first.
    QList<Conversation> conversations(Channel channel) const;

private:
    class Pair;
    void accept(Channel channel);
    Pair *newestLiveControl() const;

    QTcpServer listeners_[2];
    quint16 listenPorts_[2] = {0, 0};
    quint16 upstreamPorts_[2] = {0, 0};
    std::vector<std::unique_ptr<Pair>> pairs_;
    Tap tap_;
};

// Whether the chunk holds the opening of a message with this command: ·number‖
bool opensCommand(const QByteArray &chunk, int command);

// The whole messages in a stream toward the client, in order.
QList<QByteArray> messagesToClient(const QByteArray &stream);
// The messages in a stream toward the server, read as the server reads them (a report by
// unscrambling), in order.
QList<tavrin::server::ControlMessage> messagesToServer(const QByteArray &stream);

} // namespace fault
