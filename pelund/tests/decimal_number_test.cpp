#include "decimal_number.h"

#include "gbk.h"

#include <gtest/gtest.h>

#include <QString>

#include <cstring>
#include <random>

using namespace pelund;

namespace {

TEST(PlainDecimalNumber, TakesOnlyPlainDecimals) {
    // Fifteen digits pass and sixteen do not; the point is not counted, as 12345678901234.5 shows.
    const std::pair<const char *, std::optional<double>> cases[] = {
        {"100", 100},      {"85.25", 85.25}, {"0", 0},           {"-3", -3},          {"0.5", 0.5},
        {"-0", -0.0},      {"007", {}},      {"00", {}},         {"07:35", {}},       {"99.7%", {}},
        {"1e3", {}},       {" 5", {}},       {"5 ", {}},         {"5.", {}},          {".5", {}},
        {"+5", {}},        {"1,000", {}},    {"-", {}},          {"", {}},            {"--1", {}},
        {"123456789012345", 123456789012345.0}, {"1234567890123456", {}}, {"12345678901234.5", 12345678901234.5},
    };
    for (const auto &[text, expected] : cases)
        EXPECT_EQ(plainDecimalNumber(text), expected) << text;
    EXPECT_FALSE(plainDecimalNumber(gbk::fromUtf8("１２"))); // full-width digits are text
}

// The value is the one the text means, to the last bit, as Qt's exact parser reads it.
TEST(PlainDecimalNumber, IsTheTextsExactValue) {
    std::mt19937_64 random(4242);
    for (int i = 0; i < 100000; ++i) {
        QByteArray text = QByteArray::number(static_cast<qulonglong>(random() % 1000000000000000ULL));
        // The cut can leave zeros in front: 1002 cut to three digits is 002, which the loop below
        // reduces to 2.
        text = text.right(1 + static_cast<int>(random() % 15));
        while (text.size() > 1 && text.startsWith('0'))
            text.remove(0, 1);
        // Less than the text's length, so a digit stays before the point: 1234 with 3 becomes
        // 1.234.
        const int fraction = static_cast<int>(random() % text.size()); // digits after the point
        if (fraction > 0)
            text.insert(text.size() - fraction, '.');
        if (random() % 2)
            text.prepend('-');
        const std::optional<double> number = plainDecimalNumber(text);
        ASSERT_TRUE(number) << text.toStdString();
        bool ok = false;
        const double expected = text.toDouble(&ok);
        ASSERT_TRUE(ok);
        // Comparing bytes tells -0.0 from 0.0, which == would not.
        ASSERT_EQ(std::memcmp(&*number, &expected, sizeof expected), 0) << text.toStdString();
    }
}

} // namespace
