/*
 * Checks that the ini code returns the bytes it was given, through escaping, serializing and a
 * real file, and that names match whatever their letter case. Scrambled records are the reason for
 * the byte-level tests, as they can hold line breaks and NUL. The last test covers the plain text
 * form of a record, with no ini file involved.
 */
#include "client_ini.h"
#include "scramble.h"

#include <QTemporaryDir>

#include <optional>
#include <gtest/gtest.h>

namespace {

TEST(IniValue, EveryByteSurvivesEscaping) {
    QByteArray all;
    for (int i = 0; i < 256; ++i)
        all += static_cast<char>(i);
    // Besides all 256 bytes: blanks at the ends, which trimming on reading would eat, and texts
    // that look like escapes themselves. The four characters \x41 must come back as such and not
    // as the letter A.
    for (const QByteArray &value : {all, QByteArray(" lead"), QByteArray("trail "), QByteArray("a\\xZZ"),
                                    QByteArray("\\x41"), QByteArray()}) {
        const QByteArray escaped = wire::EscapeIniValue(value);
        EXPECT_FALSE(escaped.contains('\r') || escaped.contains('\n') || escaped.contains('\0'));
        EXPECT_EQ(wire::UnescapeIniValue(escaped), value);
    }
}

TEST(IniFile, ReadsPlainFilesAndMatchesNamesWithoutCase) {
    wire::IniFile ini;
    // Mixes CRLF and LF line ends, blanks around the equals sign and after the value, a comment
    // and a line with no equals sign. None of it may disturb the two values.
    ini.parse("; comment\r\n[server]\r\nip = 192.168.0.9 \r\n[Client]\nCurrentUser=abc\nbroken line\n");
    EXPECT_EQ(ini.value("Server", "IP"), QByteArray("192.168.0.9"));
    EXPECT_EQ(ini.value("CLIENT", "currentuser"), QByteArray("abc"));
    EXPECT_FALSE(ini.value("Client", "Missing"));
}

TEST(IniFile, SectionsAreFoundByNameWithoutCaseAlsoAfterOneIsRemoved) {
    wire::IniFile ini;
    for (int i = 1; i <= 300; ++i)
        ini.setValue("Row " + QByteArray::number(i), "Number", QByteArray::number(1000 + i));
    ini.setValue("\xB3\xC9\xBC\xA8", "Key", "gbk"); // a GBK section name
    ini.setValue("\xC9tude", "Key", "latin");
    // Removing an early section moves the place of those behind it, so a lookup that remembered
    // old places would give a neighbour's number. Row 3 must still give 1003 and Row 300 must give
    // 1300.
    ini.removeSection("ROW 2");
    ini.setValue("row 3", "Name", "Li"); // the same section as "Row 3"
    struct Case {
        const char *section;
        const char *key;
        std::optional<QByteArray> value;
    } cases[] = {
        {"Row 1", "Number", QByteArray("1001")},   {"rOW 300", "number", QByteArray("1300")},
        {"Row 2", "Number", std::nullopt},         {"Row 3", "Name", QByteArray("Li")},
        {"Row 3", "Number", QByteArray("1003")},   {"Row 301", "Number", std::nullopt},
        {"\xB3\xC9\xBC\xA8", "key", QByteArray("gbk")}, {"\xC9TUDE", "Key", QByteArray("latin")},
    };
    for (const Case &c : cases)
        EXPECT_EQ(ini.value(c.section, c.key), c.value) << c.section << " " << c.key;

    // Parsing the output and serializing again must give identical text, so nothing is lost or
    // reordered on the way.
    wire::IniFile back;
    back.parse(ini.serialize());
    EXPECT_EQ(back.serialize(), ini.serialize());
    EXPECT_EQ(back.value("row 299", "NUMBER"), QByteArray("1299"));
}

TEST(IniFile, GarbageGivesNoValues) {
    wire::IniFile ini;
    // The explicit length of 10 is needed because the text begins with NUL, where a C string would
    // end.
    ini.parse(QByteArray("\x00\xFF\xFE=x\n==\n[", 10));
    EXPECT_FALSE(ini.value("Server", "IP"));
}

TEST(IniFile, SavedRecordReadsBackIdentically) {
    QTemporaryDir dir;
    const QString path = dir.filePath("client.ini");
    // A scrambled record may hold NUL, CR, LF and the frame bytes.
    const QByteArray scrambled = wire::Scramble(QByteArray("1001|\xC0\xEE|812|9|300"));
    wire::IniFile ini;
    ini.setValue(wire::kServerSection, wire::kServerAddressKey, "127.0.0.1");
    // This value is replaced by the next call for the same key, so the file must hold the second
    // one alone.
    ini.setValue(wire::kClientSection, wire::kCurrentUserKey, QByteArray("\x00\r\n\xA1\xA4 x ", 8));
    ini.setValue(wire::kClientSection, wire::kCurrentUserKey, scrambled);
    ASSERT_TRUE(ini.save(path));

    wire::IniFile back;
    ASSERT_TRUE(back.load(path));
    EXPECT_EQ(back.value("Client", "CurrentUser"), scrambled);
    EXPECT_EQ(back.value("Server", "IP"), QByteArray("127.0.0.1"));
}

TEST(IniFile, MissingFileLoadsEmpty) {
    wire::IniFile ini;
    EXPECT_FALSE(ini.load("/nonexistent/client.ini"));
    EXPECT_FALSE(ini.value("Server", "IP"));
}

TEST(LocalRecord, PlainFormAndBack) {
    // The name contains the record's own separator, so the plain form has six pieces for five
    // fields. Reading back must give the extra piece to the name and keep 300 as the seconds;
    // three pieces are too few for a record.
    const wire::LocalRecord r{"1001", "A|B", "812", "9", "300"};
    EXPECT_EQ(r.plain(), "1001|A|B|812|9|300");
    const auto back = wire::LocalRecord::fromPlain(r.plain());
    ASSERT_TRUE(back);
    EXPECT_EQ(back->name, "A|B");
    EXPECT_EQ(back->seconds, "300");
    EXPECT_FALSE(wire::LocalRecord::fromPlain("1|2|3"));
}

} // namespace
