// Reading the Jet samples with the real libmdb: both orders, passwords, damaged files.
#include "jet_fixtures.h"
#include "jet_score_reader.h"
#include "pelund_texts.h"
#include "score_csv.h"
#include "score_query.h"

#include <gtest/gtest.h>

#include <QFile>
#include <QTemporaryDir>

// mdbtools.h wraps glib in extern "C", which breaks glib's C++ templates: glib goes first.
#include <glib.h>
#include <mdbtools.h>

#include <cmath>
#include <cstring>
#include <limits>
#include <random>

using namespace pelund;
using namespace pelund::test;

namespace {

ScoreQueryResult query(const QString &path, const QString &password, ScoreOrder order) {
    return openScoreQuery({path, password}, order);
}

struct SampleCase {
    const char *sample;
    const char *password;
};

class SampleOrders : public ::testing::TestWithParam<SampleCase> {};

TEST_P(SampleOrders, BothOrdersMatchTheExpectedRows) {
    const SampleCase c = GetParam();
    const QString path = fixturePath(QStringLiteral("%1.mdb").arg(QLatin1String(c.sample)));
    // The file is opened anew for each order, so neither result depends on the other.
    for (const auto &[order, name] : {std::pair{ScoreOrder::ByNumber, "number"}, std::pair{ScoreOrder::ByScore, "score"}}) {
        const ScoreQueryResult result = query(path, QString::fromUtf8(c.password), order);
        ASSERT_TRUE(result.table) << c.sample << " " << name;
        EXPECT_EQ(formatScoreCsv(*result.table).toStdString(),
                  expectedCsv(QLatin1String(c.sample), QLatin1String(name)).toStdString())
            << c.sample << " by " << name;
    }
}

// The last sample stores a different password and is opened with it here, so it has to read like
// the others.
INSTANTIATE_TEST_SUITE_P(Samples, SampleOrders,
                         ::testing::Values(SampleCase{"sample_scores", "plumtea"}, SampleCase{"sample_numeric", "plumtea"},
                                           SampleCase{"sample_empty", "plumtea"}, SampleCase{"sample_wrongpw", "other"}));

// The numeric flags follow the declared column type: the same column, Number, is text in one
// sample and a number in the other.
TEST(ScoreQuery, ColumnTypesDecideWhatIsANumber) {
    const auto text = query(fixturePath("sample_scores.mdb"), "plumtea", ScoreOrder::ByScore);
    const auto numbers = query(fixturePath("sample_numeric.mdb"), "plumtea", ScoreOrder::ByScore);
    ASSERT_TRUE(text.table && numbers.table);
    EXPECT_FALSE(text.table->numeric[Number]);  // TEXT(20)
    EXPECT_TRUE(text.table->numeric[Score]);    // DOUBLE
    EXPECT_TRUE(numbers.table->numeric[Number]); // LONG
    EXPECT_FALSE(numbers.table->numeric[Name]);
    EXPECT_EQ(numbers.table->field(0, Score), "98"); // MONEY 98.0000 in shortest form
}

// The comparison is exact: case counts, an empty setting does not open a protected file, and a
// setting that merely begins with the stored password is refused.
TEST(ScoreQuery, PasswordMustMatchTheSetting) {
    struct Case {
        const char *file;
        const char *setting;
        bool opens;
    } cases[] = {
        {"sample_scores.mdb", "plumtea", true},  {"sample_scores.mdb", "Plumtea", false},
        {"sample_scores.mdb", "", false},        {"sample_scores.mdb", "plumtea2", false},
        {"sample_wrongpw.mdb", "plumtea", false}, {"sample_wrongpw.mdb", "other", true},
    };
    for (const Case &c : cases) {
        const auto result = query(fixturePath(c.file), c.setting, ScoreOrder::ByScore);
        EXPECT_EQ(bool(result.table), c.opens) << c.file << " with " << c.setting;
        if (!c.opens)
            EXPECT_EQ(result.error, texts::cannotOpenDatabase());
    }
}

// Rewrites the password in the header of one good sample. Twenty characters fill the 40-byte field
// with no terminator, and their first 19 must still be refused. The Chinese password also uses the
// high bytes: the first character, U+53E3, is stored as E3 53 before masking.
TEST(ScoreQuery, StoredPasswordsOfEveryLengthAndNone) {
    QTemporaryDir dir;
    const QByteArray original = readFile(fixturePath("sample_scores.mdb"));
    const QString twenty = QStringLiteral("abcdefghij0123456789");
    struct Case {
        QString stored;
        QString setting;
        bool opens;
    } cases[] = {
        {"", "anything", true}, // no password: any setting opens
        {"", "", true},
        {twenty, twenty, true},
        {twenty, twenty.left(19), false},
        {QStringLiteral("口令"), QStringLiteral("口令"), true},
        {"x", "X", false},
    };
    for (const Case &c : cases) {
        // The same name serves every case, as opening for writing truncates the previous copy.
        const QString path = writeFile(dir, "changed.mdb", withStoredPassword(original, c.stored));
        EXPECT_EQ(bool(query(path, c.setting, ScoreOrder::ByNumber).table), c.opens)
            << c.stored.toStdString() << " / " << c.setting.toStdString();
    }
}

// Each damaged copy has to come back as an error without a table, and the test process has to
// survive reading it. Most cuts fall on or near multiples of 4096 bytes, the page size.
TEST(ScoreQuery, DamagedOrMissingFilesFailWithoutCrashing) {
    QTemporaryDir dir;
    const QByteArray good = readFile(fixturePath("sample_scores.mdb"));
    QByteArray random(good.size(), '\0');
    // A formula instead of a random generator gives the same bytes in each run, so a failure can
    // be repeated. The values run from 0 to 250, starting with 13 and 151.
    for (qsizetype i = 0; i < random.size(); ++i)
        random[i] = static_cast<char>((i * 7919 + 13) % 251);
    // The first 4096 bytes stay good, password included, so the failure must come from the pages
    // behind the header.
    QByteArray randomBody = good.left(4096) + random.mid(4096);
    struct Case {
        const char *what;
        QByteArray bytes;
    } cases[] = {
        {"empty", {}},
        {"one byte", good.left(1)},
        {"header only", good.left(4096)},
        {"two pages", good.left(8192)},
        {"cut mid page", good.left(good.size() - 100)},
        {"last page missing", good.left(good.size() - 4096)},
        {"half", good.left(good.size() / 2)},
        {"random", random},
        {"header then random", randomBody},
        // One changed byte in the catalog makes the reading library itself crash.
        {"catalog byte that crashes the reader", QByteArray(good).replace(8247, 1, "\xDD")},
    };
    for (const Case &c : cases) {
        const QString path = writeFile(dir, "damaged.mdb", c.bytes);
        const auto result = query(path, "plumtea", ScoreOrder::ByScore);
        EXPECT_FALSE(result.table) << c.what;
        // Damage gives the same text as a refused password.
        EXPECT_EQ(result.error, texts::cannotOpenDatabase()) << c.what;
    }
    EXPECT_FALSE(query(dir.filePath("absent.mdb"), "plumtea", ScoreOrder::ByScore).table);
    EXPECT_FALSE(query(dir.path(), "plumtea", ScoreOrder::ByScore).table); // a folder
}

// Renaming a column inside a copy makes the expected name disappear while the rest of the file
// stays readable. A missing column matters only when the chosen order sorts by it.
TEST(ScoreQuery, MissingColumnReadsEmptyButCannotBeTheSortKey) {
    QTemporaryDir dir;
    const QByteArray original = readFile(fixturePath("sample_scores.mdb"));
    const QString noOrganisation =
        writeFile(dir, "a.mdb", withColumnRenamed(original, QStringLiteral("单位"), QStringLiteral("单元")));
    const auto opened = query(noOrganisation, "plumtea", ScoreOrder::ByScore);
    ASSERT_TRUE(opened.table);
    EXPECT_FALSE(opened.table->present[Organisation]);
    EXPECT_TRUE(opened.table->field(0, Organisation).isEmpty());
    // Number is present, so the message names the other requested column.
    EXPECT_EQ(opened.table->missingColumnError({Number, Organisation}), texts::missingColumn("单位"));

    const QString noScore =
        writeFile(dir, "b.mdb", withColumnRenamed(original, QStringLiteral("考试分数"), QStringLiteral("考试得分")));
    const auto byScore = query(noScore, "plumtea", ScoreOrder::ByScore);
    EXPECT_FALSE(byScore.table);
    EXPECT_EQ(byScore.error, texts::missingColumn("考试分数"));
    // The file refused just above opens when sorted by number, since the score is then no longer
    // the key.
    EXPECT_TRUE(query(noScore, "plumtea", ScoreOrder::ByNumber).table);
}

// The reader writes the numbers it takes from the page itself; they must be libmdb's own texts.
TEST(PageNumberText, IsLibmdbsTextForEveryKindOfValue) {
    // The handle is only passed to mdb_col_to_string, and has to stay open until the last
    // comparison.
    MdbHandle *mdb = mdb_open(QFile::encodeName(fixturePath("sample_scores.mdb")).constData(), MDB_NOFLAGS);
    ASSERT_TRUE(mdb);
    // Lays the value's bytes at offset 0 of a small buffer and has libmdb convert them as if they
    // came from a page. Eight bytes hold the largest type used, a double. The bytes go in as they
    // lie in memory, which matches the file's order on a little-endian machine. libmdb allocates
    // the text with glib, so it is copied and then released with g_free.
    auto libmdbText = [mdb](int type, const void *value, int size) {
        unsigned char page[8] = {};
        std::memcpy(page, value, static_cast<size_t>(size));
        char *text = mdb_col_to_string(mdb, page, 0, type, size);
        const std::string copy(text);
        g_free(text);
        return copy;
    };
    NumberText buffer;
    // The fixed seed makes each run try the same values.
    std::mt19937_64 random(20260);

    // Edge values: both zeros, a sum that is not exactly 0.3, large whole numbers, the smallest
    // subnormal and normal values, the largest finite one, and infinities and NaNs of both signs.
    std::vector<double> doubles = {0.0, -0.0, 0.1 + 0.2, 99.75, -3.5, 1.0 / 3, 1e15, 1e16, 123456789012345678.0, 1e20,
                                   5e-324, 2.2250738585072014e-308, std::numeric_limits<double>::max(),
                                   std::numeric_limits<double>::infinity(), -std::numeric_limits<double>::infinity(),
                                   std::numeric_limits<double>::quiet_NaN(), -std::numeric_limits<double>::quiet_NaN()};
    for (int i = 0; i < 20000; ++i) {
        // Raw random bits reach very large and very small exponents. The same bits also give a
        // score from 0 to 999.99; a remainder of 7250 becomes 72.5.
        const std::uint64_t bits = random();
        double value;
        std::memcpy(&value, &bits, sizeof value);
        doubles.push_back(value);
        doubles.push_back(static_cast<double>(bits % 100000) / 100); // scores as they come
    }
    // ASSERT stops at the first difference, where EXPECT could print thousands.
    for (double value : doubles)
        ASSERT_EQ(doubleText(value, buffer).toByteArray().toStdString(), libmdbText(MDB_DOUBLE, &value, 8)) << value;

    // A byte is unsigned, so 255 must not read as -1.
    for (int value = 0; value < 256; ++value) {
        const unsigned char byte = static_cast<unsigned char>(value);
        ASSERT_EQ(integerText(byte, buffer).toByteArray().toStdString(), libmdbText(MDB_BYTE, &byte, 1));
    }
    // Steps of 7 from -32768 to 32766 cover both signs without trying all 65536 values.
    for (int value = -32768; value < 32768; value += 7) {
        const std::int16_t word = static_cast<std::int16_t>(value);
        ASSERT_EQ(integerText(word, buffer).toByteArray().toStdString(), libmdbText(MDB_INT, &word, 2));
    }
    // The minimum has no positive counterpart in 32 bits, which would trip a conversion that
    // negates first.
    std::vector<std::int32_t> longs = {0, -1, 1, std::numeric_limits<std::int32_t>::min(),
                                       std::numeric_limits<std::int32_t>::max()};
    for (int i = 0; i < 20000; ++i)
        longs.push_back(static_cast<std::int32_t>(random()));
    for (std::int32_t value : longs)
        ASSERT_EQ(integerText(value, buffer).toByteArray().toStdString(), libmdbText(MDB_LONGINT, &value, 4));
    mdb_close(mdb);
}

TEST(ShortestNumberText, TrimsFractionalZerosOnly) {
    // Zeros go only behind a decimal point, and the point goes with them when nothing is left:
    // "93.0000" becomes "93", but "100" and "1e+20" stay. A decimal comma comes out as a point.
    const std::pair<const char *, const char *> cases[] = {
        {"93.0000", "93"}, {"81.50", "81.5"}, {"0.0000", "0"}, {"100", "100"}, {"1000", "1000"},
        {"85.25", "85.25"}, {"-2.50", "-2.5"}, {"80,01", "80.01"}, {"1e+20", "1e+20"}, {"0.5", "0.5"},
    };
    for (const auto &[in, out] : cases) {
        // The literal is copied so that the function gets a writable buffer.
        QByteArray text(in);
        EXPECT_EQ(shortestNumberText(text.data(), text.size()), out) << in;
    }
}

} // namespace
