// Reading fields and result reports. FrameCommand and FrameField on any bytes stay inside them
// and give pieces of them; a frame built from fields gives those fields back; the scrambler
// round-trips with any values; a report scan never runs past 100 bytes and finds exactly the
// seven fields a scrambled report was made of.
#include "frame.h"
#include "frame_reader.h"
#include "fuzz_check.h"
#include "result_report.h"
#include "scramble.h"
#include "wire_constants.h"

#include <fuzzer/FuzzedDataProvider.h>

namespace {

using namespace tavrin::server;

void checkFields(const QByteArray &message, int extraField) {
    wire::FrameCommand(message);
    for (int n : {1, 2, 3, extraField}) {
        const QByteArray field = wire::FrameField(message, n);
        if (field == wire::kNoParamFound)
            continue;
        FUZZ_CHECK(message.contains(field));
        FUZZ_CHECK(!field.contains(wire::kFieldSeparator));
    }
}

// Up to `count` fields from `text`, without the byte A1 (so without mark or separator) and
// without NUL (which a result record drops).
QList<QByteArray> fieldsFrom(const QByteArray &text, int count) {
    QByteArray clean = text;
    clean.replace('\xA1', "").replace('\0', "");
    QList<QByteArray> fields = clean.split('|').mid(0, count);
    while (fields.size() < count)
        fields.append(QByteArray());
    return fields;
}

void checkBuiltFrame(int command, const QList<QByteArray> &fields) {
    const QByteArray frame = wire::BuildFrame(command, fields.join(wire::kFieldSeparator));
    FUZZ_CHECK(wire::FrameCommand(frame) == command);
    for (int i = 0; i < fields.size(); ++i)
        FUZZ_CHECK(wire::FrameField(frame, i + 1) == fields[i]);
    FUZZ_CHECK(wire::FrameField(frame, fields.size() + 1).isEmpty());
    // Peers write the command in digits: a negative number opens no frame for the reader.
    wire::FrameReader reader;
    reader.feed(frame);
    const std::optional<QByteArray> read = reader.next();
    FUZZ_CHECK(command >= 0 ? read == frame : !read);
}

void checkScrambler(const QByteArray &text, const wire::ScrambleParams &params) {
    const QByteArray scrambled = wire::Scramble(text, params);
    FUZZ_CHECK(scrambled.size() == std::min<qsizetype>(text.size(), wire::kScrambleLimit));
    FUZZ_CHECK(wire::Unscramble(scrambled, params) == text.left(wire::kScrambleLimit));
}

void checkScan(const QByteArray &scrambled, const wire::ScrambleParams &params) {
    const ReportScan scan = scanReport(scrambled, params);
    FUZZ_CHECK(scan.plain.size() <= std::min<qsizetype>(scrambled.size(), wire::kScrambleLimit));
    FUZZ_CHECK(scan.plain == wire::Unscramble(scrambled.left(scan.plain.size()), params));
    FUZZ_CHECK(scan.length < 0 || (scan.length == scan.plain.size() && scan.plain.endsWith(wire::kFieldSeparator)));
    const ResultRecord record = recordFromReport(scrambled, scan);
    FUZZ_CHECK(record.unreadable || (scan.length >= 0 && record.right >= 0 && record.wrong >= 0));
}

void checkReportRoundTrip(const QList<QByteArray> &fields, const wire::ScrambleParams &params) {
    const QByteArray plain = fields.join(wire::kFieldSeparator) + wire::kFieldSeparator;
    if (plain.size() > wire::kScrambleLimit)
        return;
    const QByteArray scrambled = wire::Scramble(plain, params);
    const ReportScan scan = scanReport(scrambled, params);
    FUZZ_CHECK(scan.length == scrambled.size() && scan.plain == plain);
    const ResultRecord record = recordFromReport(scrambled, scan);
    FUZZ_CHECK(record.number == fields[0] && record.name == fields[1] && record.className == fields[6]);
}

} // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t *data, size_t size) {
    FuzzedDataProvider provider(data, size);
    wire::ScrambleParams params;
    params.key = provider.ConsumeIntegral<std::uint16_t>();
    params.multiplier = provider.ConsumeIntegral<std::uint16_t>();
    params.addend = provider.ConsumeIntegral<std::uint16_t>();
    const int extraField = provider.ConsumeIntegralInRange<int>(4, 1 << 20);
    const int command = provider.ConsumeIntegral<int>();
    // The rest in a buffer of its own size, so that a read past its end is reported.
    const std::vector<uint8_t> rest = provider.ConsumeRemainingBytes<uint8_t>();
    const QByteArray bytes = exactBytes(rest.data(), rest.size());

    checkFields(bytes, extraField);
    checkBuiltFrame(command, fieldsFrom(bytes, 4));
    checkScrambler(bytes, params);
    checkScan(bytes, params);
    checkScan(bytes, wire::ScrambleParams{});
    checkReportRoundTrip(fieldsFrom(bytes, kReportFields), params);
    return 0;
}
