#pragma once
// The one way to turn GBK (code page 936) bytes into display text and back.
// Stored and sent text stays QByteArray; QString is only for what is shown.
#include <QByteArray>
#include <QString>

namespace gbk {

// Decodes GBK bytes. Each byte that does not start a valid character shows as
// U+FFFD; the caller's bytes are never touched, so nothing is lost.
QString toDisplay(QByteArrayView bytes);

// Encodes display text as GBK. A character GBK cannot hold becomes '?'.
QByteArray fromDisplay(const QString &text);

// True when every byte belongs to a valid GBK character.
bool isValid(const QByteArray &bytes);

// For bulk conversions (thousands of fields) without a QString in between; runs of ASCII are
// copied as they are.
// Appends the GBK form of UTF-8 text, as fromDisplay(QString::fromUtf8(utf8)) gives it: a
// character GBK cannot hold, and each byte of an invalid UTF-8 sequence, become '?'.
void appendFromUtf8(QByteArrayView utf8, QByteArray &gbk);
// Appends the UTF-8 form of GBK bytes, as toDisplay(gbk).toUtf8() gives it.
void appendToUtf8(QByteArrayView gbk, QByteArray &utf8);

// Convenience for byte-exact literals written in UTF-8 source files.
inline QByteArray fromUtf8(const char *utf8) { return fromDisplay(QString::fromUtf8(utf8)); }

} // namespace gbk
