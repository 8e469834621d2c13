#pragma once
// One contestant's result as the server keeps it, and the hook through which other stores
// (the score database) learn about results once they are safely in the journal.
#include <QByteArray>
#include <QDateTime>
#include <QString>
#include <vector>

namespace tavrin::server {

// The teacher's word on a result the server's checks flagged (result_checks.h), kept in the
// journal beside it (result_decisions.h).
enum class Decision { None, Accepted, Voided };
struct ResultDecision {
    Decision kind = Decision::None;
    QString by;   // the console's user
    QDateTime at; // UTC
};

struct ResultRecord {
    quint64 sequence = 0;       // journal order, 1 for the first result ever kept
    QByteArray number;          // GBK, as the client sent it
    QByteArray name;            // GBK
    QByteArray className;       // GBK, the contestant's class (unit)
    int secondsUsed = 0;
    int right = 0;
    int wrong = 0;
    int textCharacters = 0;     // characters in the contest text, as the client counted them
    int contestSeconds = 0;     // contest length in force when the result arrived
    int typeableCharacters = -1; // characters of that text the client judges (all but spaces); -1 unknown
    double accuracy = 0;        // right / (right + wrong), 0..1, exact; texts come from accuracyPercent
    double speed = 0;           // right characters per minute
    double score = 0;           // see docs/server.md
    QString peer;               // address:port of the connection that delivered it, or kImportedPeerPrefix + file
    QDateTime received;         // UTC
    bool unreadable = false;    // did not unscramble to seven fields with numbers where due
    QString problem;            // why it is unreadable; for a readable one the checks it failed (result_checks.h)
    QByteArray raw;             // the scrambled bytes exactly as they arrived (report, or local record)
    ResultDecision decision;    // not in the result's line: the journal's decision lines

    // Taken from a contestant's local record (client.ini) rather than received over the network.
    bool isImported() const;
};

// The peer of an imported result names the file it came from: "imported from /path/client.ini".
inline const QString kImportedPeerPrefix = QStringLiteral("imported from ");
inline bool ResultRecord::isImported() const { return peer.startsWith(kImportedPeerPrefix); }

// Called on the server's thread once new results have been written and flushed to the journal
// (once per flushed batch, and once at start-up after the journal has been read back), before
// their confirmations go out; `all` holds every kept result in journal order. A sink that fails
// must not throw: the journal stays the source of truth and the confirmations go out anyway.
class ResultSink {
public:
    virtual ~ResultSink() = default;
    virtual void resultsChanged(const std::vector<ResultRecord> &all) = 0;
    // Results were only added since the last call: all[0, firstNew) are the results that call
    // had, unchanged. A sink may then look at the new ones alone.
    virtual void resultsAdded(const std::vector<ResultRecord> &all, size_t /*firstNew*/) { resultsChanged(all); }
};

} // namespace tavrin::server
