#pragma once
// What the server checks a result against. The wire carries no proof of who typed what, so
// every result is compared with what the server itself saw of that contestant: the number the
// connection identified with, its StartNotice and locks, the text, the address. A failed check
// is a named flag kept with the result (in its `problem` field, in a parseable form), shown
// wherever the result is; the teacher accepts or voids it (result_decisions.h).
#include "result_record.h"

#include <QString>
#include <optional>
#include <vector>

namespace tavrin::server {

enum class CheckFlag { OtherNumber, TooManyCharacters, TooManySeconds, NoStartNotice, BeyondHumanSpeed, OtherAddress };

struct FailedCheck {
    CheckFlag flag;
    QByteArray detail; // ASCII figures for the reason; a number is percent-encoded

    bool operator==(const FailedCheck &other) const { return flag == other.flag && detail == other.detail; }
};

// The figures the checks allow for (docs/server.md, "What the server checks").
constexpr int kClockDriftSeconds = 5;      // the client's clock against the server's
constexpr int kPastTextEndCharacters = 0;  // the client takes no keystroke past the text's end
constexpr int kFastestTypingPerMinute = 1060; // 212 words a minute of 5 characters: a record burst

// What the server saw of the contestant a result belongs to.
struct ServerView {
    bool imported = false;                      // a local record: no connection, no StartNotice
    std::optional<QByteArray> identifiedNumber; // the connection's number; nullopt when it never identified
    std::optional<int> measuredSeconds;         // since the StartNotice, less the time locked
    bool startedUnmeasured = false;             // started before the server restarted: when is unknown
    int textCharacters = 0;                     // of the text the contestant was given
    QString address;                            // the report's address, without the port
    std::vector<const ResultRecord *> earlier;  // the number's results kept or waiting before this one
};

// The checks a readable result fails, in the order of CheckFlag; none for an unreadable one.
std::vector<FailedCheck> checkResult(const ResultRecord &record, const ServerView &view);

// The address part of a result's peer ("10.0.0.5:50012" gives "10.0.0.5"); empty for an import.
QString peerAddressOf(const ResultRecord &record);

// The checks as the journal's `problem` field keeps them ("checks: seconds=600/3; no-start"),
// and read back; nothing for a result that passed them all or is unreadable.
QString checksProblem(const std::vector<FailedCheck> &failed);
std::vector<FailedCheck> failedChecks(const ResultRecord &record);
bool isFlagged(const ResultRecord &record);

// Whether a result may count at all: readable and not voided. A flagged result counts, marked,
// until the teacher voids it: the server's view can miss an honest contestant's start.
bool mayCount(const ResultRecord &record);

QString checkName(CheckFlag flag);           // 编号不符 …: the roster's mark
QString checkReason(const FailedCheck &failed); // the whole reason with its figures
// Every reason and the teacher's decision in one line, for the tooltip, the CSV and the log:
// "存疑：…；待教师裁定"; empty for an unflagged result without a decision.
QString checksText(const ResultRecord &record);

} // namespace tavrin::server
