#pragma once
// Page 0 of a Jet 4 file: version, code page, sort order, creation date and the
// database password, with the area 0x18-0x97 masked by the format's fixed RC4 stream.
#include <QByteArray>
#include <QDateTime>
#include <QString>

namespace tavrin::jet {

constexpr int kMaxPasswordLength = 20;

// Days since 1899-12-30 with the time of day as fraction, as Jet stores dates.
double toJetDate(const QDateTime &when);

// The header page for a file created at `created` (a Jet date) with `password`
// (empty for none; at most kMaxPasswordLength characters, no NUL).
QByteArray buildHeaderPage(double created, const QString &password);

// Reads the password back from a header page as the engine checks it. `ok` is false for
// a page that is no Jet 4 header. An empty result means the file has no password.
QString readPassword(const QByteArray &headerPage, bool *ok);

} // namespace tavrin::jet
