// The generated dictionary shipped with the client: its format, its coverage, a sample checked
// by hand, and that the generator still makes exactly these bytes.
#include "hint_dictionary.h"

#include "gbk.h"

#include <QDirIterator>
#include <QFile>
#include <QFileInfo>
#include <QProcess>
#include <QSet>
#include <QStringList>
#include <QTemporaryDir>

#include <gtest/gtest.h>

using tavrin::HintDictionary;

namespace {

QByteArray readFile(const QString &path) {
    QFile file(path);
    return file.open(QIODevice::ReadOnly) ? file.readAll() : QByteArray();
}

QByteArray committedFile() { return readFile(QStringLiteral(HINT_COMMITTED_FILE)); }

// Pinyin and Wubi 86 code of the line, e.g. 行①XING②TFHH -> {XING, TFHH}.
std::pair<QByteArray, QByteArray> readingAndCode(const QByteArray &entry) {
    const qsizetype second = entry.indexOf("\xA2\xDA");
    return {entry.mid(4, second - 4), entry.mid(second + 2)};
}

// Every GB2312 hanzi: B0A1..F7FE except the five empty cells D7FA..D7FE.
QSet<QByteArray> gb2312Hanzi() {
    QSet<QByteArray> all;
    for (int lead = 0xB0; lead <= 0xF7; ++lead)
        for (int trail = 0xA1; trail <= 0xFE; ++trail)
            if (!(lead == 0xD7 && trail >= 0xFA)) {
                const char cell[] = {static_cast<char>(lead), static_cast<char>(trail)};
                all.insert(QByteArray(cell, 2));
            }
    return all;
}

TEST(HintData, ResourceHoldsTheCommittedFile) {
    QFile resource(HintDictionary::kResourcePath);
    HintDictionary::fromResource();  // registers the resource, as the client does
    ASSERT_TRUE(resource.open(QIODevice::ReadOnly));
    const QByteArray bytes = resource.readAll();
    EXPECT_FALSE(bytes.isEmpty());
    EXPECT_EQ(bytes, committedFile());
}

TEST(HintData, IsGbkLinesEndedByCrLfClosedByOneSpace) {
    const QByteArray text = committedFile();
    ASSERT_TRUE(text.endsWith("\r\n \r\n"));
    EXPECT_TRUE(gbk::isValid(text));
    EXPECT_FALSE(text.startsWith("\xEF\xBB\xBF"));
    EXPECT_FALSE(text.contains('\0'));
    const QByteArrayList lines = text.chopped(2).split('\n');  // last: " "
    ASSERT_EQ(lines.last(), " ");
    const HintDictionary dictionary = HintDictionary::fromBytes(text);
    EXPECT_EQ(dictionary.entries().size(), lines.size() - 1) << "every entry line parses";
    for (qsizetype i = 0; i + 1 < lines.size(); ++i) {
        ASSERT_TRUE(lines[i].endsWith('\r')) << "line " << i + 1;
        ASSERT_EQ(lines[i].chopped(1), dictionary.entries()[i]) << "line " << i + 1;
    }
}

TEST(HintData, ListsEveryGb2312HanziInCodeOrderWithItsLinesTogether) {
    const HintDictionary dictionary = HintDictionary::fromResource();
    QSet<QByteArray> listed;
    QByteArray previous;
    for (const QByteArray &entry : dictionary.entries()) {
        const QByteArray character = entry.left(2);
        if (character == previous)
            continue;
        EXPECT_GT(character, previous);
        EXPECT_FALSE(listed.contains(character)) << "lines apart: " << gbk::toDisplay(character).toStdString();
        listed.insert(character);
        previous = character;
    }
    EXPECT_EQ(listed, gb2312Hanzi());
}

TEST(HintData, CharacterWithSeveralReadingsHasOneCodeAndNoRepeatedReading) {
    const HintDictionary dictionary = HintDictionary::fromResource();
    QSet<QByteArray> seen;
    for (const QByteArray &entry : dictionary.entries()) {
        EXPECT_FALSE(seen.contains(entry)) << gbk::toDisplay(entry).toStdString();
        seen.insert(entry);
        EXPECT_EQ(readingAndCode(entry).second, readingAndCode(dictionary.LookupHint(entry.left(2))).second)
            << gbk::toDisplay(entry).toStdString();
    }
}

struct KnownCharacter {
    const char *character;  // UTF-8
    const char *readings;   // most common first, separated by spaces
    const char *wubi86;     // full code
};

// Written by hand from the standard pinyin of the characters and the Wubi 86 code charts
// (the 86 edition's key-name, component and identification-code rules); not from the
// generator's sources. Short codes in comments where the full code differs.
const KnownCharacter kKnownCharacters[] = {
    {"的", "DE DI", "RQYY"},     // R
    {"一", "YI", "GGLL"},        // G
    {"是", "SHI", "JGHU"},       // J
    {"了", "LE LIAO", "BNH"},    // B
    {"行", "XING HANG HENG", "TFHH"},  // TF
    {"长", "ZHANG CHANG", "TAYI"},     // TA
    {"重", "ZHONG CHONG", "TGJF"},     // TGJ
    {"我", "WO", "TRNT"},        // Q
    {"不", "BU", "GII"},         // I
    {"在", "ZAI", "DHFD"},       // D
    {"人", "REN", "WWWW"},       // W
    {"有", "YOU", "DEF"},        // E
    {"这", "ZHE", "YPI"},        // P
    {"中", "ZHONG", "KHK"},      // K
    {"国", "GUO", "LGYI"},       // L
    {"上", "SHANG", "HHGG"},     // H
    {"和", "HE HUO HU", "TKG"},  // T
    {"为", "WEI", "YLYI"},       // O
    {"发", "FA", "NTCY"},        // V
    {"经", "JING", "XCAG"},      // X
    {"民", "MIN", "NAV"},        // N
    {"成", "CHENG", "DNNT"},     // DN
    {"绩", "JI", "XGMY"},
    {"学", "XUE", "IPBF"},       // IP
    {"说", "SHUO SHUI", "YUKQ"}, // YU
    {"来", "LAI", "GOI"},        // GO
    {"到", "DAO", "GCFJ"},       // GC
    {"年", "NIAN", "RHFK"},      // RH
    {"会", "HUI KUAI", "WFCU"},  // WF
    {"子", "ZI", "BBBB"},        // BB
    {"也", "YE", "BNHN"},        // BN
    {"后", "HOU", "RGKD"},       // RG
    {"用", "YONG", "ETNH"},      // ET
    {"高", "GAO", "YMKF"},       // YM
    {"能", "NENG", "CEXX"},      // CE
    {"日", "RI", "JJJJ"},
    {"水", "SHUI", "IIII"},      // II
    {"五", "WU", "GGHG"},        // GG
    {"女", "NV", "VVVV"},        // VV
    {"绿", "LV LU", "XVIY"},
};
static_assert(std::size(kKnownCharacters) == 40);

// Where the data sources disagree: the modern standard reading wins over the older customary
// one (辗 niǎn, 帧 zhèng, 椎 chuí, 掺 càn), and a radical the Wubi table marks with a
// placeholder gets its real code.
const KnownCharacter kRuleCases[] = {
    {"辗", "ZHAN", "LNAE"},
    {"帧", "ZHEN", "MHHM"},
    {"椎", "ZHUI", "SWYG"},
    {"掺", "CHAN", "RCDE"},
    {"亻", "REN", "WTH"},
    {"刂", "DAO", "JHH"},
};

void expectListed(const HintDictionary &dictionary, const KnownCharacter &known) {
    const QByteArray character = gbk::fromUtf8(known.character);
    QByteArrayList readings;
    for (const QByteArray &entry : dictionary.entries()) {
        if (!entry.startsWith(character))
            continue;
        const auto [reading, code] = readingAndCode(entry);
        readings.append(reading);
        EXPECT_EQ(code, known.wubi86) << known.character;
    }
    EXPECT_EQ(readings.join(' '), known.readings) << known.character;
    EXPECT_EQ(dictionary.LookupHint(character),
              character + "\xA2\xD9" + QByteArray(known.readings).split(' ').first() + "\xA2\xDA" + known.wubi86)
        << known.character;
}

TEST(HintData, AgreesWithFortyCharactersCheckedByHand) {
    const HintDictionary dictionary = HintDictionary::fromResource();
    for (const KnownCharacter &known : kKnownCharacters)
        expectListed(dictionary, known);
}

TEST(HintData, FollowsTheReadingAndCodeRules) {
    const HintDictionary dictionary = HintDictionary::fromResource();
    for (const KnownCharacter &known : kRuleCases)
        expectListed(dictionary, known);
}

bool generatorSourcesPresent() {
    if (!QFileInfo::exists("/usr/bin/python3") ||
        !QFileInfo::exists("/usr/share/ibus-table/tables/wubi-jidian86.db"))
        return false;
    QDirIterator unihan("/usr/share/unicode", {"Unihan_Readings.txt*"}, QDir::Files,
                        QDirIterator::Subdirectories);
    return unihan.hasNext();
}

TEST(HintData, GeneratorReproducesTheCommittedFile) {
    if (!generatorSourcesPresent())
        GTEST_SKIP() << "packages unicode-data and ibus-table-wubi are not installed";
    QTemporaryDir dir;
    ASSERT_TRUE(dir.isValid());
    const QString output = dir.filePath("tolm.txt");
    QProcess generator;
    generator.start("/usr/bin/python3", {QStringLiteral(HINT_GENERATOR), output});
    ASSERT_TRUE(generator.waitForFinished(120000));
    ASSERT_EQ(generator.exitCode(), 0) << generator.readAllStandardError().toStdString();
    EXPECT_TRUE(readFile(output) == committedFile()) << "run scripts/gen-hint-dictionary client/hint/tolm.txt";
}

} // namespace
