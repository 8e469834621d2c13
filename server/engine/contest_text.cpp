/*
 * Turns a text file into one line of GBK bytes ready to send, or refuses it with a reason. A file
 * goes through loadContestText and prepareContestText, which settles the encoding, to
 * checkContestText, which cleans and validates; text that is GBK already enters at that last step.
 * Refusals return nullopt and write through `error` without testing it, so callers must pass a
 * valid pointer.
 */
#include "contest_text.h"

#include "gbk.h"
#include "wire_constants.h"

#include <QFile>
#include <QStringDecoder>

namespace tavrin::server {
namespace {

// GBK unless the bytes are valid UTF-8 holding something beyond ASCII.
QByteArray asGbk(QByteArray bytes) {
    static const QByteArray utf8Bom("\xEF\xBB\xBF");
    const bool hadBom = bytes.startsWith(utf8Bom);
    if (hadBom)
        bytes.remove(0, utf8Bom.size());
    QStringDecoder utf8(QStringConverter::Utf8, QStringConverter::Flag::Stateless);
    // decode() returns a proxy, and the conversion to QString runs it; hasError() means something
    // only afterwards.
    const QString text = utf8.decode(bytes);
    // GBK bytes such as D6 D0 fail here, since D0 cannot continue a UTF-8 sequence, and are kept
    // as they are.
    if (utf8.hasError())
        return bytes;
    return gbk::fromDisplay(text);
}

bool isGbkLead(unsigned char byte) { return byte >= 0x81 && byte <= 0xFE; }
// A trail byte may be an ASCII letter, so pairs have to be consumed whole.
bool isGbkTrail(unsigned char byte) { return byte >= 0x40 && byte <= 0xFE && byte != 0x7F; }

} // namespace

QString editionName(Edition edition) {
    return edition == Edition::Chinese ? QStringLiteral("中文版") : QStringLiteral("英文版");
}

std::optional<QByteArray> prepareContestText(const QByteArray &fileBytes, QString *error, Edition edition) {
    return checkContestText(asGbk(fileBytes), error, edition);
}

// Does not guess the encoding: the GBK pair C4 A3 is also well-formed UTF-8 and would be
// converted.
std::optional<QByteArray> checkContestText(const QByteArray &gbkText, QString *error, Edition edition) {
    QByteArray text;
    text.reserve(gbkText.size());
    for (qsizetype i = 0; i < gbkText.size(); ++i) {
        const auto byte = static_cast<unsigned char>(gbkText[i]);
        if (byte == '\r' && i + 1 < gbkText.size() && gbkText[i + 1] == '\n')
            continue; // the line feed that follows stands for both
        if (byte == '\r' || byte == '\n' || byte == '\t') {
            text += ' ';
        } else if (byte >= 0x80 && edition == Edition::English) {
            *error = QStringLiteral("文本含有中文或其他双字节字符（第 %1 字节），英文版比赛不能使用，"
                                    "中文比赛请选中文版")
                         .arg(i + 1);
            return std::nullopt;
        } else if (byte >= 0x80) {
            // The end test comes before the trail byte is read, so a lead byte at the very end is
            // refused without reading past it.
            if (!isGbkLead(byte) || i + 1 == gbkText.size() || !isGbkTrail(static_cast<unsigned char>(gbkText[i + 1]))) {
                *error = QStringLiteral("文本第 %1 字节不是有效的 GBK 字符").arg(i + 1);
                return std::nullopt;
            }
            text += gbkText.mid(i, 2);
            ++i;
        } else if (byte < 0x20 || byte == 0x7F) {
            *error = QStringLiteral("文本含有控制字符 0x%1（第 %2 字节）")
                         .arg(byte, 2, 16, QLatin1Char('0'))
                         .arg(i + 1);
            return std::nullopt;
        } else {
            text += static_cast<char>(byte);
        }
    }
    // Runs after line breaks became spaces, so "abc\r\n" ends as "abc" and a file of blank lines
    // counts as empty.
    text = text.trimmed();
    if (text.isEmpty()) {
        *error = QStringLiteral("文本是空的");
        return std::nullopt;
    }
    // The client finds the transfer's probe and end markers wherever their bytes fall, also across
    // two characters: such a text would be cut short on its way.
    for (const QByteArray &marker : {wire::kTransferProbe, wire::kTransferEnd}) {
        // This position counts in the prepared text; the earlier messages count in the input.
        if (const qsizetype at = text.indexOf(marker); at >= 0) {
            *error = QStringLiteral("文本第 %1 字节起的字节与文本传输的标记相同，无法传送").arg(at + 1);
            return std::nullopt;
        }
    }
    return text;
}

// Bytes 61 D6 D0 62 give 3.
int textCharacters(const QByteArray &text) {
    int characters = 0;
    for (qsizetype i = 0; i < text.size(); ++i, ++characters)
        if (static_cast<unsigned char>(text[i]) >= 0x80)
            ++i;
    return characters;
}

std::optional<QByteArray> loadContestText(const QString &path, QString *error, Edition edition) {
    QFile file(path);
    if (!file.open(QIODevice::ReadOnly)) {
        *error = QStringLiteral("无法读取文本文件 %1：%2").arg(path, file.errorString());
        return std::nullopt;
    }
    return prepareContestText(file.readAll(), error, edition);
}

} // namespace tavrin::server
