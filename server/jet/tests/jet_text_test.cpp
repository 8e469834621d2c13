/*
 * Checks the exact bytes appendText adds for a string, with compression allowed or not, from a
 * table of texts and expected hex. Each text is appended to a non-empty buffer, so overwriting
 * earlier content would show too.
 */
#include "jet_text.h"

#include <gtest/gtest.h>

using tavrin::jet::appendText;

namespace {

struct TextCase {
    const char *utf8;
    bool allowCompression;
    QByteArray expected;
};

QByteArray hex(const char *h) { return QByteArray::fromHex(h); }

QByteArray encodeText(const QString &text, bool allowCompression) {
    QByteArray out("head");
    appendText(out, text, allowCompression);
    return out.mid(4);   // appended after what was there
}

TEST(JetText, StoresTheShorterOfCompressedAndPlainUcs2) {
    // "李 Class 3" takes 14 bytes compressed, with a 00 on either side of the uncompressed
    // character, against 18 plain.
    const TextCase cases[] = {
        {"98.5%", true, hex("fffe39382e3525")},
        {"98.5%", false, hex("390038002e0035002500")},
        {"李清照", true, hex("4e67056e6771")},                   // compressing would not pay
        {"Class 3 李", true, hex("fffe436c61737320332000" "4e67")},
        {"李 Class 3", true, hex("fffe" "00" "4e67" "00" "20436c6173732033")},
        {"一班 Class", true, hex("004e ed73 2000 4300 6c00 6100 7300 7300")}, // 00 low byte
        {"", true, QByteArray()},
    };
    for (const TextCase &c : cases)
        EXPECT_EQ(encodeText(QString::fromUtf8(c.utf8), c.allowCompression).toHex(),
                  c.expected.toHex())
            << c.utf8;
}

} // namespace
