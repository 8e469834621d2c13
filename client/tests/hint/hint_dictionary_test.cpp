// Loading and looking up: results, bad input, and the index against the plain search.
#include "hint_dictionary.h"

#include "gbk.h"

#include <QByteArray>
#include <QFile>
#include <QTemporaryDir>

#include <gtest/gtest.h>

using tavrin::HintDictionary;

namespace {

// The answer for a cell of two or more bytes that has no entry. It differs from the empty answer,
// which shorter cells get.
const QByteArray kNotFound(14, ' ');

// Lets the tests spell entries readably in UTF-8 while the dictionary works on GBK bytes; ①
// becomes A2 D9 and ② becomes A2 DA.
QByteArray line(const char *utf8) { return gbk::fromUtf8(utf8); }

// 行 under two readings, 一 once, and the closing one-space line.
QByteArray smallDictionary() {
    // The order of the two 行 lines matters, since a lookup returns the first one.
    return line("行①XING②TFHH\r\n行①HANG②TFHH\r\n一①YI②GGLL\r\n \r\n");
}

// Reproducible bytes of every value, line breaks among them.
QByteArray noise(int size) {
    QByteArray bytes;
    // The fixed seed gives the same bytes on every run, and the unsigned arithmetic wraps by
    // definition.
    quint32 state = 12345;
    for (int i = 0; i < size; ++i) {
        state = state * 1103515245u + 12345u;
        // The top byte is used because the low bits of such a generator repeat after short
        // periods.
        bytes.append(static_cast<char>(state >> 24));
    }
    return bytes;
}

struct LookupCase {
    const char *name;
    QByteArray cell;
    QByteArray expected;
};

void PrintTo(const LookupCase &c, std::ostream *os) { *os << c.name; }

class Lookup : public ::testing::TestWithParam<LookupCase> {};

TEST_P(Lookup, GivesTheHintOfTheCell) {
    const LookupCase &c = GetParam();
    const HintDictionary dictionary = HintDictionary::fromBytes(smallDictionary());
    // The indexed lookup and the scan through the lines are held to the same expected answer, so
    // neither can drift from the other unnoticed.
    EXPECT_EQ(dictionary.LookupHint(c.cell), c.expected) << c.name;
    EXPECT_EQ(dictionary.LookupHintByScan(c.cell), c.expected) << c.name;
}

// Length decides the kind of miss: under two bytes gives an empty answer, anything longer gives
// the spaces. The match is on the whole cell, so D0, the first byte of 行, finds nothing and 一
// followed by a is not cut down to 一. Tests are named by index because these case names contain
// spaces, which GoogleTest does not accept.
INSTANTIATE_TEST_SUITE_P(
    Table, Lookup,
    ::testing::Values(
        LookupCase{"empty cell", "", ""},
        LookupCase{"ascii letter", "a", ""},
        LookupCase{"space", " ", ""},
        LookupCase{"lone lead byte", "\xD0", ""},
        LookupCase{"listed once", line("一"), line("一①YI②GGLL")},
        LookupCase{"two readings give the first", line("行"), line("行①XING②TFHH")},
        LookupCase{"double-byte not listed", line("成"), kNotFound},
        LookupCase{"full-width space", "\xA1\xA1", kNotFound},
        LookupCase{"lead byte then ascii", "\xD0" "A", kNotFound},
        LookupCase{"lead byte then space", "\xD0 ", kNotFound},
        LookupCase{"extended GBK", "\x81\x40", kNotFound},
        LookupCase{"character then more", line("一") + "a", kNotFound},
        LookupCase{"first byte of an entry", line("行").left(1), ""}),
    [](const auto &info) { return "case" + std::to_string(info.index); });

TEST(HintDictionaryLoading, MissingResourceGivesEmptyDictionary) {
    const HintDictionary dictionary = HintDictionary::fromResource(":/TXT/no-such-resource");
    EXPECT_TRUE(dictionary.entries().isEmpty());
    // A failed load leaves a usable object: lookups still answer by length, as with a full
    // dictionary.
    EXPECT_EQ(dictionary.LookupHint(line("行")), kNotFound);
    EXPECT_EQ(dictionary.LookupHint("a"), QByteArray());
}

TEST(HintDictionaryLoading, DamagedFileGivesEmptyDictionary) {
    QTemporaryDir dir;
    ASSERT_TRUE(dir.isValid());
    QFile file(dir.filePath("tolm"));
    ASSERT_TRUE(file.open(QIODevice::WriteOnly));
    file.write(noise(5000));
    // Closing writes out what QFile still buffers; without it the load below could see fewer
    // bytes.
    file.close();
    // A plain file path works here as well as a resource path, since QFile opens both.
    const HintDictionary dictionary = HintDictionary::fromResource(file.fileName());
    EXPECT_TRUE(dictionary.entries().isEmpty());
    EXPECT_EQ(dictionary.LookupHint(line("一")), kNotFound);
}

TEST(HintDictionaryLoading, AcceptsEveryLineEnding) {
    // The four entries end in a line feed, a carriage return, both, and nothing at all, so the
    // last line counts even without an ending.
    const QByteArray text = line("行①XING②TFHH\n一①YI②GGLL\r是①SHI②JGHU\r\n了①LE②BNH");
    const HintDictionary dictionary = HintDictionary::fromBytes(text);
    ASSERT_EQ(dictionary.entries().size(), 4);
    EXPECT_EQ(dictionary.LookupHint(line("是")), line("是①SHI②JGHU"));
    EXPECT_EQ(dictionary.LookupHint(line("了")), line("了①LE②BNH"));
}

struct BrokenLine {
    const char *name;
    QByteArray line;
};

void PrintTo(const BrokenLine &c, std::ostream *os) { *os << c.name; }

class BrokenLines : public ::testing::TestWithParam<BrokenLine> {};

// Each broken line sits between two good ones: it is skipped, the good ones stay, and a
// broken line of a character never shadows that character's good line.
TEST_P(BrokenLines, AreSkipped) {
    const BrokenLine &c = GetParam();
    // The broken line comes before the good 行 line, so if it were kept, a first-match lookup would
    // return it.
    const QByteArray text = line("一①YI②GGLL\r\n") + c.line + "\r\n" + line("行①XING②TFHH\r\n \r\n");
    const HintDictionary dictionary = HintDictionary::fromBytes(text);
    EXPECT_EQ(dictionary.entries(), QByteArrayList({line("一①YI②GGLL"), line("行①XING②TFHH")}))
        << c.name;
    EXPECT_EQ(dictionary.LookupHint(line("行")), line("行①XING②TFHH")) << c.name;
    // Asks for whatever character the broken line begins with, which is not 行 in every case; for
    // the empty line this is the empty cell.
    EXPECT_EQ(dictionary.LookupHint(c.line.left(2)), dictionary.LookupHintByScan(c.line.left(2))) << c.name;
}

// The cases mark the limits of an entry: capital pinyin that is neither missing nor seven letters
// long, a code that is neither missing nor five letters long and has no Z, both markers in order,
// and nothing after the code. The zero-byte case passes its length of 9, since the literal would
// otherwise end at the zero. Splits such as "\xD0" "A" keep the A out of the hex escape.
INSTANTIATE_TEST_SUITE_P(
    Table, BrokenLines,
    ::testing::Values(
        BrokenLine{"lower-case pinyin", line("行①xing②TFHH")},
        BrokenLine{"pinyin of seven letters", line("行①ABCDEFG②TFHH")},
        BrokenLine{"no pinyin", line("行①②TFHH")},
        BrokenLine{"Z in the code", line("行①XING②TFHZ")},
        BrokenLine{"code of five letters", line("行①XING②TFHHA")},
        BrokenLine{"no code", line("行①XING②")},
        BrokenLine{"first marker missing", line("行XING②TFHH")},
        BrokenLine{"markers swapped", line("行②XING①TFHH")},
        BrokenLine{"trailing space", line("行①XING②TFHH ")},
        BrokenLine{"character alone", line("行")},
        BrokenLine{"one byte", "\xD0"},
        BrokenLine{"character below the range", line("　①KONG②AAAA")},
        BrokenLine{"extended GBK character", QByteArray("\x81\x40") + line("①A②A")},
        BrokenLine{"lead byte then ascii", QByteArray("\xD0" "A") + line("①A②A")},
        BrokenLine{"zero byte inside", QByteArray("\xD0\xD0\xA2\xD9X\0\xA2\xDA" "A", 9)},
        BrokenLine{"space line", " "},
        BrokenLine{"empty line", ""}),
    [](const auto &info) { return "case" + std::to_string(info.index); });

TEST(HintDictionaryLoading, KeepsGoodLinesAmongArbitraryBytes) {
    // The added line break ends the last noise line, which would otherwise run into the first good
    // entry and spoil it.
    const HintDictionary dictionary = HintDictionary::fromBytes(noise(200000) + "\r\n" + smallDictionary());
    // Only the three good lines count, so none of the noise was accepted as an entry.
    EXPECT_EQ(dictionary.entries().size(), 3);
    EXPECT_EQ(dictionary.LookupHint(line("一")), line("一①YI②GGLL"));
}

// The index must answer exactly as the search through the lines: for every cell of the
// double-byte area (all GB2312 characters and symbols), every lead byte before a byte that
// cannot be a trail, and texts of other lengths.
TEST(HintDictionaryIndex, AgreesWithTheLineSearch) {
    const HintDictionary dictionary = HintDictionary::fromResource();
    // With an empty dictionary both searches would agree on everything and the comparison would
    // mean nothing.
    ASSERT_FALSE(dictionary.entries().isEmpty());
    QByteArrayList cells = {"", "a"};
    for (int lead = 0x80; lead <= 0xFF; ++lead) {
        const QByteArray leadByte(1, static_cast<char>(lead));
        cells.append(leadByte);
        for (const char other : {'\0', ' ', 'A', '\x7F', '\x80', '\xFF'})
            cells.append(leadByte + other);
        // The test on lead sits in the loop condition, so leads below A1 skip the loop. Leads A1
        // to FF add 94 cells each, 8930 in all.
        for (int trail = 0xA1; trail <= 0xFE && lead >= 0xA1; ++trail)
            cells.append(leadByte + static_cast<char>(trail));
    }
    cells.append(gbk::fromUtf8("一") + 'a');
    int differences = 0;
    // Each mismatch adds 1, so thousands of cells end in a single check that reports how many
    // differ.
    for (const QByteArray &cell : cells)
        differences += dictionary.LookupHint(cell) != dictionary.LookupHintByScan(cell);
    EXPECT_EQ(differences, 0);
}

} // namespace
