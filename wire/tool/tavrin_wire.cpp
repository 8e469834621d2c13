// tavrin-wire: builds, reads, scrambles and unscrambles contest messages from the shell.
// Every byte string goes in and comes out as hexadecimal, so any byte can be shown.
#include "client_ini.h"
#include "frame.h"
#include "gbk.h"
#include "local_records.h"
#include "scramble.h"

#include <QByteArray>
#include <QFile>
#include <cstdio>
#include <cstring>
#include <string>
#include <vector>

namespace {

// Returns 2, which keeps a malformed command line apart from the 1 that printRecords gives for
// missing or unreadable records.
int usage() {
    std::fputs("usage: tavrin-wire frame N PAYLOAD_HEX\n"
               "       tavrin-wire command MESSAGE_HEX\n"
               "       tavrin-wire field MESSAGE_HEX N\n"
               "       tavrin-wire scramble HEX\n"
               "       tavrin-wire unscramble HEX\n"
               "       tavrin-wire record CLIENT_INI     (every record it holds, the current one last)\n"
               "The scrambler uses its built-in values unless TAVRIN_SCRAMBLE_INI names an ini file\n"
               "with a [Scramble] section (Key, Multiplier, Addend).\n",
               stderr);
    return 2;
}

// An empty string passes as zero bytes, and on failure *out stays untouched. The digits are
// checked here because QByteArray::fromHex skips characters that are not hex, which would turn
// "41zz" into the single byte 41.
bool parseHex(const char *text, QByteArray *out) {
    const QByteArray hex(text);
    if (hex.size() % 2 != 0)
        return false;
    for (char c : hex)
        if (!std::isxdigit(static_cast<unsigned char>(c)))
            return false;
    *out = QByteArray::fromHex(hex);
    return true;
}

bool parseInt(const char *text, long long *value) { return wire::ParseDecimal(QByteArray(text), value); }

void printHex(const QByteArray &bytes) { std::printf("%s\n", bytes.toHex().toUpper().constData()); }

// With the variable unset the ini stays empty, so fromIni falls back to the built-in key,
// multiplier and addend.
wire::ScrambleParams scrambleParams() {
    wire::IniFile ini;
    if (const char *path = std::getenv("TAVRIN_SCRAMBLE_INI"))
        ini.load(QString::fromLocal8Bit(path));
    return wire::ScrambleParams::fromIni(ini);
}

int printRecords(const char *path) {
    wire::IniFile ini;
    if (!ini.load(QString::fromLocal8Bit(path))) {
        std::fprintf(stderr, "tavrin-wire: cannot read %s\n", path);
        return 1;
    }
    // The record's own ini may carry the scrambler values the client used.
    wire::ScrambleParams params = wire::ScrambleParams::fromIni(ini);
    // The environment's parameters replace the whole set; nothing from the record's own ini is
    // mixed in.
    if (std::getenv("TAVRIN_SCRAMBLE_INI"))
        params = scrambleParams();
    int unreadable = 0;
    const std::vector<wire::StoredRecord> records = wire::ReadLocalRecords(ini, params, &unreadable);
    if (unreadable > 0)
        std::fprintf(stderr, "tavrin-wire: %d record(s) in %s do not unscramble to five values\n", unreadable, path);
    // If records were found but none could be read, the message above has already said so; the
    // second one is for a file without any.
    if (records.empty()) {
        if (unreadable == 0)
            std::fprintf(stderr, "tavrin-wire: %s holds no [Client] CurrentUser record\n", path);
        return 1;
    }
    // The values are GBK bytes, so they are decoded and printed as UTF-8.
    auto line = [](const char *label, const QByteArray &value) {
        std::printf("%s=%s\n", label, gbk::toDisplay(value).toUtf8().constData());
    };
    for (const wire::StoredRecord &stored : records) {
        // One record prints as it always did; several are told apart by their keys.
        if (records.size() > 1)
            std::printf("[%s]\n", stored.key.constData());
        line("number", stored.record.number);
        line("name", stored.record.name);
        line("right", stored.record.right);
        line("wrong", stored.record.wrong);
        line("seconds", stored.record.seconds);
    }
    // Readable records are printed even when others fail, but the status is then 1 so a script can
    // notice the partial result.
    return unreadable > 0 ? 1 : 0;
}

} // namespace

// Each branch checks the verb and the argument count before it parses, and && stops at the first
// failure, so argv is not read past argc and a bad operand ends in usage(). With the default
// values, "scramble 4142" prints 2B6B.
int main(int argc, char **argv) {
    if (argc < 3)
        return usage();
    const std::string verb = argv[1];
    QByteArray bytes;
    long long number = 0;
    if (verb == "frame" && argc == 4 && parseInt(argv[2], &number) && parseHex(argv[3], &bytes)) {
        printHex(wire::BuildFrame(static_cast<int>(number), bytes));
    } else if (verb == "command" && argc == 3 && parseHex(argv[2], &bytes)) {
        std::printf("%d\n", wire::FrameCommand(bytes));
    } else if (verb == "field" && argc == 4 && parseHex(argv[2], &bytes) && parseInt(argv[3], &number) &&
               number >= 1 && number <= 1000000) {
        // The condition admits 1 to 1000000, which fits an int, so the cast keeps the value; 0
        // ends in usage().
        printHex(wire::FrameField(bytes, static_cast<int>(number)));
    } else if (verb == "scramble" && argc == 3 && parseHex(argv[2], &bytes)) {
        printHex(wire::Scramble(bytes, scrambleParams()));
    } else if (verb == "unscramble" && argc == 3 && parseHex(argv[2], &bytes)) {
        printHex(wire::Unscramble(bytes, scrambleParams()));
    } else if (verb == "record" && argc == 3) {
        return printRecords(argv[2]);
    } else {
        return usage();
    }
    return 0;
}
