#pragma once
// Seconds and character counts as reports and the journal carry them: plain non-negative decimals.
#include <QByteArray>

namespace tavrin::server {

// False for anything but digits (an optional plus sign allowed) or a value beyond any real contest.
bool readCount(const QByteArray &text, int *value);

} // namespace tavrin::server
