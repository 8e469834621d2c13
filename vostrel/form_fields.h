#pragma once
// The posted form (application/x-www-form-urlencoded) and the texts built from it.
#include <QByteArray>
#include <QDateTime>
#include <QLocale>
#include <QString>

namespace vostrel {

// True when `text` equals `expected`, letters A-Z compared without regard to case and every
// other byte exactly.
bool equalsIgnoringAsciiCase(const QByteArray &text, const char *expected);

// The decoded value of the first pair whose text begins with `fieldName` (letters A-Z in any
// case): from after its "=" to the next "&" or the end, "+" as a space, "%" and two hex digits
// as that byte, anything else (a "%" without two hex digits too) unchanged. Empty when no pair
// matches or the matching pair has no "=". Never reads past `length`.
QByteArray formFieldValue(const char *body, qint64 length, const char *fieldName);

// One line of the record file: "YYYYMMDD HHNNSS " first.last@peer CR LF. A CR, LF or NUL inside
// a value becomes a space, so one submission is always exactly one line of text.
QByteArray recordLine(const QDateTime &at, const QByteArray &first, const QByteArray &last,
                      const QByteArray &peer);

// The time page's text: the date in the locale's short format, a space, and the time in its
// long format without the time zone.
QString timeText(const QDateTime &at, const QLocale &locale);

// Bodies of the generated pages. The names are HTML-escaped, a NUL in them shown as a space.
QByteArray timePageBody(const QDateTime &at);
QByteArray formAnswerBody(const QByteArray &first, const QByteArray &last, const QByteArray &peer);
// The page of a submission that could not be recorded.
QByteArray formNotRecordedBody(const QByteArray &first, const QByteArray &last, const QByteArray &peer);

// What the host is told of a submission that could not be recorded: why (`reason`, GBK), the
// record file's name (as the file system spells it) and the line that was lost, without its
// line end.
QByteArray notRecordedReport(const QByteArray &reason, const QByteArray &fileName, const QByteArray &line);

} // namespace vostrel
