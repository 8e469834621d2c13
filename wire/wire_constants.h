#pragma once
// Values both ends of the contest protocol must agree on. Change them here only.
#include <QByteArray>
#include <cstdint>

namespace wire {

// Two GBK characters structure every control message: "·" opens and closes it, "‖" ends fields.
inline const QByteArray kFrameMark("\xA1\xA4", 2);
inline const QByteArray kFieldSeparator("\xA1\xAC", 2);
inline const QByteArray kNoParamFound("No Param Found");

inline const QByteArray kClientVersion("6.3.0");
constexpr std::uint16_t kControlPort = 2000;
constexpr std::uint16_t kTransferPort = 2002;

// Announced and received text lengths may differ by this many bytes at most.
constexpr int kTextLengthTolerance = 4;

// The scrambled result report never exceeds this many bytes on the wire.
constexpr int kScrambleLimit = 100;

// Scrambler defaults; a deployment may override all three (client.ini and server settings,
// section "Scramble", keys "Key", "Multiplier", "Addend"), identically on both sides.
constexpr std::uint16_t kScrambleKey = 27183;
constexpr std::uint16_t kScrambleMultiplier = 31415;
constexpr std::uint16_t kScrambleAddend = 16180;

// Markers of the text transfer channel: "‖" followed by one letter.
inline const QByteArray kTransferRequest("\xA1\xAC" "c", 3);
inline const QByteArray kTransferAck("\xA1\xAC" "d", 3);
inline const QByteArray kTransferProbe("\xA1\xAC" "j", 3);
inline const QByteArray kTransferEnd("\xA1\xAC" "i", 3);

enum Command : int {
    VersionCheck = 1,
    Identify = 2,
    TextComplete = 3,
    ForceSubmit = 4,
    LoginRefused = 5,
    EchoCount = 6,
    ContestSettings = 7,
    RestartOrder = 8,
    ResultReport = 9,
    LockClient = 10,
    UnlockClient = 11,
    StartNotice = 12,
    HintOn = 13,
    HintOff = 14,
    TextCheck = 15,
};

} // namespace wire
