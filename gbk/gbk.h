#pragma once
// The one way to turn GBK (code page 936) bytes into display text and back.
// Stored and sent text stays QByteArray; QString is only for what is shown.
#include <QByteArray>
#include <QString>

namespace gbk {

// Decodes GBK bytes. Each byte that does not start a valid character shows as
// U+FFFD; the caller's bytes are never touched, so nothing is lost.
QString toDisplay(const QByteArray &bytes);

// Encodes display text as GBK. A character GBK cannot hold becomes '?'.
QByteArray fromDisplay(const QString &text);

// True when every byte belongs to a valid GBK character.
bool isValid(const QByteArray &bytes);

// Convenience for byte-exact literals written in UTF-8 source files.
inline QByteArray fromUtf8(const char *utf8) { return fromDisplay(QString::fromUtf8(utf8)); }

} // namespace gbk
