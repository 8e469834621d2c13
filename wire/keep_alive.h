#pragma once
// TCP keepalive with short timers for a control connection, on both ends. A peer that is only
// quiet is fine: its kernel answers the probes. A peer that vanished without closing (cable
// pulled, computer switched off) answers nothing, and after about idle + interval × probes
// seconds the connection ends; the same limit holds for a message that is never acknowledged.
#include <QtGlobal>

namespace wire {

struct KeepAlive {
    int idleSeconds = 10;
    int intervalSeconds = 5;
    int probes = 3;
};

// Sets the options on a connected socket's descriptor; false when the system refuses one.
bool EnableKeepAlive(qintptr descriptor, const KeepAlive &keepAlive = {});

} // namespace wire
