#include "contest_text.h"

#include "gbk.h"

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
    const QString text = utf8.decode(bytes);
    if (utf8.hasError())
        return bytes;
    return gbk::fromDisplay(text);
}

} // namespace

std::optional<QByteArray> prepareContestText(const QByteArray &fileBytes, QString *error) {
    const QByteArray gbkText = asGbk(fileBytes);
    QByteArray text;
    text.reserve(gbkText.size());
    for (qsizetype i = 0; i < gbkText.size(); ++i) {
        const auto byte = static_cast<unsigned char>(gbkText[i]);
        if (byte == '\r' && i + 1 < gbkText.size() && gbkText[i + 1] == '\n')
            continue; // the line feed that follows stands for both
        if (byte == '\r' || byte == '\n' || byte == '\t') {
            text += ' ';
        } else if (byte >= 0x80) {
            *error = QStringLiteral("文本含有中文或其他双字节字符（第 %1 字节），英文版比赛不能使用").arg(i + 1);
            return std::nullopt;
        } else if (byte < 0x20 || byte == 0x7F) {
            *error = QStringLiteral("文本含有控制字符 0x%1（第 %2 字节）")
                         .arg(byte, 2, 16, QLatin1Char('0'))
                         .arg(i + 1);
            return std::nullopt;
        } else {
            text += static_cast<char>(byte);
        }
    }
    text = text.trimmed();
    if (text.isEmpty()) {
        *error = QStringLiteral("文本是空的");
        return std::nullopt;
    }
    return text;
}

std::optional<QByteArray> loadContestText(const QString &path, QString *error) {
    QFile file(path);
    if (!file.open(QIODevice::ReadOnly)) {
        *error = QStringLiteral("无法读取文本文件 %1：%2").arg(path, file.errorString());
        return std::nullopt;
    }
    return prepareContestText(file.readAll(), error);
}

QByteArray sampleContestText() {
    return QByteArrayLiteral(
        "Typing is a skill that grows with patient practice. Sit up straight, keep both feet on the "
        "floor and rest your fingers lightly on the home row. Look at the text, not at the keys, and "
        "let each finger reach only for the keys that belong to it. Speed comes by itself once the "
        "movements are right; accuracy is what you train first. A steady rhythm beats short bursts "
        "of haste followed by long pauses to mend mistakes. When you make an error, do not stop to "
        "worry about it: keep your eyes on the line and carry on with the next word. Take a short "
        "break every half hour, stretch your hands and rest your eyes by looking at something far "
        "away. In a few weeks of daily practice most learners double their speed and make fewer "
        "than one mistake in a hundred characters.");
}

} // namespace tavrin::server
