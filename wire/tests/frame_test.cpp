/*
 * Checks building and reading of messages against a table of examples and a few single cases. The
 * messages are written readably and turned into wire bytes by msg, which uses the same constants
 * as the code under test. One test therefore compares with literal hex bytes, as a wrong constant
 * would otherwise agree with itself.
 */
#include "frame.h"
#include "wire_constants.h"

#include <gtest/gtest.h>

namespace {

// Test messages are written with · and ‖ standing for their GBK byte pairs.
QByteArray msg(const char *text) {
    QByteArray out(text);
    // The sequences replaced are the UTF-8 bytes of the two signs, so this source file must stay
    // UTF-8.
    out.replace("\xC2\xB7", wire::kFrameMark);      // ·
    out.replace("\xE2\x80\x96", wire::kFieldSeparator); // ‖
    return out;
}

// Expected values for one message; the field texts pass through msg as well.
struct ReadCase {
    const char *message;
    int command;
    const char *field1;
    const char *field2;
};

class WorkedExamples : public ::testing::TestWithParam<ReadCase> {};

TEST_P(WorkedExamples, CommandAndFields) {
    const ReadCase &c = GetParam();
    const QByteArray message = msg(c.message);
    EXPECT_EQ(wire::FrameCommand(message), c.command) << c.message;
    EXPECT_EQ(wire::FrameField(message, 1), msg(c.field1)) << c.message;
    EXPECT_EQ(wire::FrameField(message, 2), msg(c.field2)) << c.message;
}

INSTANTIATE_TEST_SUITE_P(
    Table, WorkedExamples,
    ::testing::Values(ReadCase{"·1‖6.3.0‖·", 1, "6.3.0", ""},
                      ReadCase{"·7‖300‖‖·", 7, "300", ""},
                      ReadCase{"·7‖300‖abc‖·", 7, "300", "abc"},
                      ReadCase{"·5‖·", 5, "", ""},
                      ReadCase{"·5‖", 5, "No Param Found", "No Param Found"},
                      ReadCase{"·7‖300‖abc·", 7, "300", ""},
                      ReadCase{"·9‖ok‖··3‖·", 9, "ok", ""},
                      ReadCase{"·15‖2400‖·", 15, "2400", ""},
                      ReadCase{"·x‖·", 0, "", ""},
                      ReadCase{"·2‖A·B‖·", 2, "", ""},
                      ReadCase{"", 0, "No Param Found", "No Param Found"},
                      ReadCase{"·", 0, "No Param Found", "No Param Found"}),
    [](const auto &info) { return "row" + std::to_string(info.index); });

TEST(BuildFrame, VersionMessageIsExactBytes) {
    EXPECT_EQ(wire::BuildFrame(1, "6.3.0"),
              QByteArray::fromHex("A1A431A1AC362E332E30A1ACA1A4"));
}

TEST(BuildFrame, SeparatorAddedOnlyWhenMissing) {
    EXPECT_EQ(wire::BuildFrame(10, msg("1001‖")), msg("·10‖1001‖·"));
    EXPECT_EQ(wire::BuildFrame(10, "1001"), msg("·10‖1001‖·"));
    // An empty payload still gets its separator, so the message carries one empty field.
    EXPECT_EQ(wire::BuildFrame(6, ""), msg("·6‖‖·"));
    EXPECT_EQ(wire::BuildFrame(2, msg("1‖Li‖3")), msg("·2‖1‖Li‖3‖·"));
    // A lone trailing A1 is not a separator: the full one is appended after it.
    EXPECT_EQ(wire::BuildFrame(9, "\xA1"), QByteArray("\xA1\xA4" "9\xA1\xAC\xA1\xA1\xAC\xA1\xA4"));
}

TEST(FrameField, FieldsBeyondTheLastAreEmpty) {
    const QByteArray message = msg("·2‖1001‖Li‖3‖·");
    EXPECT_EQ(wire::FrameField(message, 3), "3");
    // The region here is 14 bytes long. The last separator is at 12, so field 4 would start at 14,
    // where the scan stops, and the range up to 11 is empty.
    EXPECT_EQ(wire::FrameField(message, 4), "");
    EXPECT_EQ(wire::FrameField(message, 99), "");
}

TEST(ParseDecimal, AcceptsOnlySignAndDigits) {
    long long v = 0;
    EXPECT_TRUE(wire::ParseDecimal("0300", &v));
    EXPECT_EQ(v, 300);
    EXPECT_TRUE(wire::ParseDecimal("-4", &v));
    EXPECT_EQ(v, -4);
    // A sign alone has no digits, and the 20-digit number is larger than long long can hold.
    for (const char *bad : {"", "-", " 1", "1 ", "1x", "0x10", "99999999999999999999"})
        EXPECT_FALSE(wire::ParseDecimal(bad, &v)) << bad;
}

} // namespace
