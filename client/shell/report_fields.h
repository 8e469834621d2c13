#pragma once
// What the contestant may type into the fields that travel in the result report. The report is
// scrambled from its first 100 bytes only, so the fields are limited to keep the plain report
// whole, and the frame's own mark and separator may not appear in them.
#include <QByteArray>

namespace tavrin {

constexpr int kNumberMaxBytes = 18;  // digits
constexpr int kNameMaxBytes = 15;    // GBK bytes
constexpr int kCountMaxDigits = 6;   // seconds, right, wrong and characters each stay below a million
constexpr int kReportFieldCount = 7;
constexpr int kClassMaxBytes = 100 - 2 * kReportFieldCount - kNumberMaxBytes - kNameMaxBytes - 4 * kCountMaxDigits;
static_assert(kClassMaxBytes >= 20, "the class field must stay usable");

// True when the bytes hold "·" or "‖" at any position (readers search every byte position).
bool holdsFrameBytes(const QByteArray &field);

} // namespace tavrin
