/*
 * Checks the form demo from the posted body to what is recorded and shown: a field is found and
 * decoded, the names go into a one-line record, and the answer pages and the time page are built
 * around them. Expected texts are compared byte for byte, since names may hold GBK bytes, line
 * breaks or NUL. One fixed moment serves the record and time tests, so nothing depends on the
 * clock.
 */
#include "form_fields.h"
#include "gbk.h"

#include "test_names.h"

#include <gtest/gtest.h>

#include <QLocale>

namespace {

struct FieldCase {
    const char *name;
    QByteArray body;
    const char *field;
    QByteArray value;
};

class FormField : public ::testing::TestWithParam<FieldCase> {};

TEST_P(FormField, Decodes) {
    const FieldCase &c = GetParam();
    // Only the body's own bytes: a value at the very end must not run into what follows.
    QByteArray storage = c.body + "&FirstName=BEYOND";
    EXPECT_EQ(vostrel::formFieldValue(storage.constData(), c.body.size(), c.field), c.value) << c.name;
}

// A pair matches when its name begins with the one asked for, ASCII letter case aside, and the
// first match wins: with "FirstNameX=a&FirstName=b" the answer for FirstName is "a". The value
// runs to the next ampersand or the end of the body, so a second equals sign belongs to it. A
// missing field and an empty body both give an empty value.
INSTANTIATE_TEST_SUITE_P(
    Table, FormField,
    ::testing::Values(
        FieldCase{"first", "FirstName=Li&LastName=Lei", "FirstName", "Li"},
        FieldCase{"last", "FirstName=Li&LastName=Lei", "LastName", "Lei"},
        FieldCase{"missing", "FirstName=Li", "LastName", ""},
        FieldCase{"empty body", "", "FirstName", ""},
        FieldCase{"plus is a space", "FirstName=Li+Ming", "FirstName", "Li Ming"},
        FieldCase{"percent 41 is A", "FirstName=%41b", "FirstName", "Ab"},
        FieldCase{"percent-encoded GBK", "FirstName=%B3%C9%BC%A8", "FirstName", "\xB3\xC9\xBC\xA8"},
        FieldCase{"name in any case", "firstname=x", "FirstName", "x"},
        FieldCase{"longer name first wins", "FirstNameX=a&FirstName=b", "FirstName", "a"},
        FieldCase{"exact name first wins", "FirstName=b&FirstNameX=a", "FirstName", "b"},
        FieldCase{"non-letters exact", "First_Name=a", "FirstName", ""},
        FieldCase{"pair without =", "FirstName&LastName=x", "FirstName", ""},
        FieldCase{"bad escape kept", "FirstName=%zz%4", "FirstName", "%zz%4"},
        FieldCase{"escape cut by end", "FirstName=a%4", "FirstName", "a%4"},
        FieldCase{"CR LF decoded", "FirstName=a%0D%0Ab", "FirstName", "a\r\nb"},
        FieldCase{"second = kept", "FirstName=a=b", "FirstName", "a=b"}),
    RowName());

// Month, day, hour, minute and second all have one digit, so a lost leading zero shows up in the
// stamp.
const QDateTime kAt(QDate(2026, 3, 7), QTime(9, 5, 4));

TEST(RecordLine, StampValuesPeerAndLineEnd) {
    EXPECT_EQ(vostrel::recordLine(kAt, "Li", "Lei", "192.168.0.7"), "20260307 090504 Li.Lei@192.168.0.7\r\n");
    EXPECT_EQ(vostrel::recordLine(kAt, "Li", "", "10.0.0.1"), "20260307 090504 Li.@10.0.0.1\r\n");
}

// Each byte is replaced by itself, so CR LF gives two spaces: "a\r\nb\0" becomes "a  b ". The
// lengths are passed because a QByteArray made from a bare C string would stop at the NUL.
TEST(RecordLine, LineBreaksAndNulInValuesBecomeSpaces) {
    const QByteArray line =
        vostrel::recordLine(kAt, QByteArray("a\r\nb\0", 5), QByteArray("c\nd\re\0f", 7), "1.2.3.4");
    EXPECT_EQ(line, "20260307 090504 a  b .c d e f@1.2.3.4\r\n");
    // The single CR and LF left are the record's own end, so one submission stays one line.
    EXPECT_EQ(line.count('\n'), 1);
    EXPECT_EQ(line.count('\r'), 1);
}

TEST(Pages, FormAnswerEscapesTheNamesOnly) {
    EXPECT_EQ(vostrel::formAnswerBody("<b>&", "\"x\"", "1.2.3.4"),
              "<HTML><HEAD><TITLE>ICS Vostreler Demo</TITLE></HEAD>\r\n<BODY><H2>Your data has been recorded:</H2>\r\n"
              "<P>&lt;b&gt;&amp;.&quot;x&quot;@1.2.3.4</P></BODY></HTML>\r\n");
}

// A last name of one NUL comes out as one space, hence the gap between the dot and the at sign.
TEST(Pages, NulInTheNamesIsShownAsASpace) {
    const QByteArray names[] = {vostrel::formAnswerBody(QByteArray("a\0b", 3), QByteArray("\0", 1), "1.2.3.4"),
                                vostrel::formNotRecordedBody(QByteArray("a\0b", 3), QByteArray("\0", 1), "1.2.3.4")};
    for (const QByteArray &page : names) {
        EXPECT_FALSE(page.contains('\0'));
        EXPECT_TRUE(page.contains("<P>a b. @1.2.3.4</P>")) << page.constData();
    }
}

// Qt's own long time format can carry a time zone; the expected texts must not.
TEST(TimeText, ShortDateAndLongTimeWithoutTimeZone) {
    struct Row { const char *locale, *text; } rows[] = {
        {"C", "7 Mar 2026 09:05:04"},          {"en_US", "3/7/26 9:05:04 AM"},
        {"zh_CN", "2026/3/7 09:05:04"},        {"de_DE", "07.03.26 09:05:04"},
        {"ja_JP", "2026/03/07 9\u6642""05\u5206""04\u79D2"},
    };
    for (const Row &row : rows)
        EXPECT_EQ(vostrel::timeText(kAt, QLocale(QString::fromLatin1(row.locale))), QString::fromUtf8(row.text))
            << row.locale;
}

TEST(Pages, TimePageFrame) {
    const QByteArray body = vostrel::timePageBody(kAt);
    const QByteArray head = "<HTML><HEAD><TITLE>ICS Vostreler Demo</TITLE></HEAD>\r\n<BODY><H2>Time at server side:</H2>\r\n<P>";
    // Fatal checks, because the cut below relies on both the head and the tail being there.
    ASSERT_TRUE(body.startsWith(head));
    ASSERT_TRUE(body.endsWith("</P>\r\n</BODY></HTML>\r\n"));
    // 22 is the length of the tail checked above: 4 for the closing P, 7 each for BODY and HTML,
    // and two line ends of 2.
    const QByteArray when = body.mid(head.size(), body.size() - head.size() - 22);
    // The system locale differs between machines, so the expected text is computed, not written
    // out.
    EXPECT_EQ(when, gbk::fromDisplay(vostrel::timeText(kAt, QLocale::system())));
}

// The comparison covers the whole length and decodes nothing: "%2e" does not equal a dot.
TEST(Compare, AsciiLettersOnlyIgnoreCase) {
    EXPECT_TRUE(vostrel::equalsIgnoringAsciiCase("/TIME.HTM", "/time.htm"));
    EXPECT_FALSE(vostrel::equalsIgnoringAsciiCase("/time.htm2", "/time.htm"));
    EXPECT_FALSE(vostrel::equalsIgnoringAsciiCase("/time%2ehtm", "/time.htm"));
}

} // namespace
