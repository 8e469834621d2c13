/*
 * Extracts values from a posted form body and builds the texts made from them: the record line,
 * the HTML pages and the failure report. formFieldValue returns decoded but otherwise raw bytes,
 * and each output then does its own cleaning. The record line turns NULs and line breaks into
 * spaces, while the pages turn NULs into spaces and escape the names for HTML. The functions keep
 * no state, and callers pass in the time, so a record or page reflects the moment they chose.
 */
#include "form_fields.h"

#include "gbk.h"
#include "http/hex_digit.h"
#include "http/http_answers.h"

#include <QFile>
#include <QLocale>

#include <cstdio>
#include <cstring>

namespace vostrel {
namespace {

// Unlike tolower(), this does not depend on the C locale and leaves bytes above 0x7F alone.
char asciiLower(char c) { return c >= 'A' && c <= 'Z' ? static_cast<char>(c - 'A' + 'a') : c; }

bool beginsIgnoringAsciiCase(const char *text, qint64 length, const char *prefix) {
    const qint64 n = static_cast<qint64>(std::strlen(prefix));
    // Keeps the loop within the text, which is bounded by its length and need not end in a NUL.
    if (length < n)
        return false;
    for (qint64 i = 0; i < n; ++i)
        if (asciiLower(text[i]) != asciiLower(prefix[i]))
            return false;
    return true;
}

// Decodes one form value: "a%2Bb+c" becomes "a+b c". A percent sign without two hex digits after
// it is kept as it stands, so "100%" survives unchanged.
QByteArray decodeValue(const char *from, const char *end) {
    QByteArray out;
    // Decoding never lengthens the value, so this capacity is enough.
    out.reserve(static_cast<int>(end - from));
    for (const char *p = from; p < end; ++p) {
        if (*p == '+') {
            out.append(' ');
        } else if (*p == '%' && end - p >= 3 && http::hexDigitValue(p[1]) >= 0 && http::hexDigitValue(p[2]) >= 0) {
            out.append(static_cast<char>(http::hexDigitValue(p[1]) * 16 + http::hexDigitValue(p[2])));
            // Skips the two digits; the loop's own increment passes the percent sign.
            p += 2;
        } else {
            out.append(*p);
        }
    }
    return out;
}

// A NUL is no text: it would cut the record line for readers of C strings and is an error in a
// page. Like a line break in the record line, it becomes a space.
QByteArray withoutNul(QByteArray value) { return value.replace('\0', ' '); }

// The long time format with its time-zone field ("t" outside quoted text) taken out.
QString withoutTimeZone(const QString &format) {
    QString kept;
    bool quoted = false;
    for (const QChar c : format) {
        // A doubled quote, which stands for a literal one, flips the state twice and so leaves it
        // unchanged.
        quoted ^= c == QLatin1Char('\'');
        if (quoted || c != QLatin1Char('t'))
            kept += c;
    }
    // Removes the space the zone leaves behind: "h:mm:ss AP t" ends up as "h:mm:ss AP".
    return kept.simplified();
}

QByteArray shownSubmission(const QByteArray &first, const QByteArray &last, const QByteArray &peer) {
    return http::htmlEscape(withoutNul(first)) + '.' + http::htmlEscape(withoutNul(last)) + '@' + peer;
}

} // namespace

bool equalsIgnoringAsciiCase(const QByteArray &text, const char *expected) {
    // Equal lengths turn the prefix test into a full comparison.
    return text.size() == static_cast<int>(std::strlen(expected)) &&
           beginsIgnoringAsciiCase(text.constData(), text.size(), expected);
}

// Walks the pairs between ampersands, and the first one that begins with fieldName decides the
// result. Pairs are split before decoding, so an encoded ampersand stays inside its value: for
// LastName, "FirstName=Ann&LastName=Lee%26Co" gives "Lee&Co".
QByteArray formFieldValue(const char *body, qint64 length, const char *fieldName) {
    const char *end = body + length;
    const char *pair = body;
    while (pair < end) {
        const char *amp = static_cast<const char *>(std::memchr(pair, '&', static_cast<size_t>(end - pair)));
        const char *pairEnd = amp ? amp : end;
        if (beginsIgnoringAsciiCase(pair, pairEnd - pair, fieldName)) {
            const char *eq = static_cast<const char *>(std::memchr(pair, '=', static_cast<size_t>(pairEnd - pair)));
            // A pair without "=" gives an empty value, which the caller cannot tell from an absent
            // field.
            return eq ? decodeValue(eq + 1, pairEnd) : QByteArray();
        }
        pair = amp ? amp + 1 : end;
    }
    return {};
}

QByteArray recordLine(const QDateTime &at, const QByteArray &first, const QByteArray &last,
                      const QByteArray &peer) {
    const QDate d = at.date();
    const QTime t = at.time();
    char stamp[32];
    // Zero padding keeps the columns fixed: 9:07:02 is written as 090702, and with a four-digit
    // year the stamp takes 16 characters, final space included.
    std::snprintf(stamp, sizeof stamp, "%04d%02d%02d %02d%02d%02d ", d.year(), d.month(), d.day(), t.hour(),
                  t.minute(), t.second());
    QByteArray line(stamp);
    QByteArray values = withoutNul(first + '.' + last);
    // Keeps each record on one line whatever was submitted; a CR LF pair becomes two spaces.
    values.replace('\r', ' ').replace('\n', ' ');
    return line + values + '@' + peer + "\r\n";
}

const char kPageTop[] = "<HTML><HEAD><TITLE>ICS Vostreler Demo</TITLE></HEAD>\r\n";

QString timeText(const QDateTime &at, const QLocale &locale) {
    // The zone is stripped from the locale's own pattern, so the order and separators of the time
    // stay local.
    return locale.toString(at.date(), QLocale::ShortFormat) + QLatin1Char(' ') +
           locale.toString(at.time(), withoutTimeZone(locale.timeFormat(QLocale::LongFormat)));
}

QByteArray timePageBody(const QDateTime &at) {
    // The QByteArray is needed for the concatenation, since two plain character arrays cannot be
    // added. The time text is converted to bytes because a locale may use characters outside
    // ASCII.
    return kPageTop + QByteArray("<BODY><H2>Time at server side:</H2>\r\n<P>") +
           gbk::fromDisplay(timeText(at, QLocale::system())) + "</P>\r\n</BODY></HTML>\r\n";
}

QByteArray formAnswerBody(const QByteArray &first, const QByteArray &last, const QByteArray &peer) {
    return kPageTop + QByteArray("<BODY><H2>Your data has been recorded:</H2>\r\n<P>") +
           shownSubmission(first, last, peer) + "</P></BODY></HTML>\r\n";
}

QByteArray formNotRecordedBody(const QByteArray &first, const QByteArray &last, const QByteArray &peer) {
    // Repeats the submitted names, as the success page does, so the sender can see which entry was
    // lost.
    return kPageTop + QByteArray("<BODY><H2>Your data has NOT been recorded:</H2>\r\n<P>") +
           shownSubmission(first, last, peer) +
           "</P><P>The server could not write its record file.</P></BODY></HTML>\r\n";
}

QByteArray notRecordedReport(const QByteArray &reason, const QByteArray &fileName, const QByteArray &line) {
    // The reason and the line are joined as bytes without conversion, so they must already be in
    // the report's encoding; only the file name is converted. The line loses its final CR LF so
    // that the report does not end in a line break.
    return gbk::fromUtf8("表单提交未能记录（") + reason + gbk::fromUtf8("）：") +
           gbk::fromDisplay(QFile::decodeName(fileName)) + gbk::fromUtf8("：") +
           (line.endsWith("\r\n") ? line.chopped(2) : line);
}

} // namespace vostrel
