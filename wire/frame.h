#pragma once
// Building and reading one control message: ·command‖field‖field‖·
#include <QByteArray>

namespace wire {

// Appends the final separator when the payload lacks it, then wraps it in frame marks.
QByteArray BuildFrame(int command, const QByteArray &payload);

// The command number between the opening mark and the first separator; 0 when unreadable.
int FrameCommand(const QByteArray &message);

// Field n (1-based): the field, the empty text, or "No Param Found" when the message
// has no payload region at all. Everything after the first closing mark is ignored.
QByteArray FrameField(const QByteArray &message, int n);

// Decimal text of a number as the frame carries it, and the strict reading back
// (optional sign and digits only; nullopt-like false on anything else).
bool ParseDecimal(const QByteArray &text, long long *value);

} // namespace wire
