#pragma once
// Text as Jet 4 stores it: UCS-2 little-endian, optionally in its compressed form.
#include <QByteArray>
#include <QString>

namespace tavrin::jet {

// Appends the bytes of a text value. With `allowCompression` the compressed form (FF FE,
// then runs of one-byte characters and of two-byte characters switched by a 00 byte) is
// used when it is shorter; a text holding a character whose low byte is 00 is never
// compressed, because that byte would read as a switch.
void appendText(QByteArray &out, const QString &text, bool allowCompression);

// UCS-2 little-endian, as names and the password are stored.
QByteArray ucs2(const QString &text);

} // namespace tavrin::jet
