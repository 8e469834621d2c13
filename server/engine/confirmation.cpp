/*
 * Words the confirmation from the record: a fixed notice for an unreadable report, otherwise
 * counts, time, speed, accuracy and score. The sentence is converted to GBK and searched for the
 * protocol's frame marks; when it holds one, the bare score goes out instead.
 */
#include "confirmation.h"

#include "gbk.h"
#include "score_rule.h"
#include "wire_constants.h"

namespace tavrin::server {
namespace {

bool holdsFrameBytes(const QByteArray &text) {
    return text.contains(wire::kFrameMark) || text.contains(wire::kFieldSeparator);
}

} // namespace

QByteArray confirmationText(const ResultRecord &record) {
    QString text;
    if (record.unreadable) {
        text = QStringLiteral("服务器收到了你的成绩报告，但无法识别，已原样保存，请联系监考老师核对。");
    } else {
        text = QStringLiteral("正确 %1 字，错误 %2 字，用时 %3 秒；速度 %4 字/分，正确率 %5%，得分 %6")
                   .arg(record.right)
                   .arg(record.wrong)
                   .arg(record.secondsUsed)
                   .arg(record.speed, 0, 'f', 1)
                   .arg(accuracyPercent(record.right, record.wrong, 2))
                   .arg(record.score, 0, 'f', 1);
    }
    // Converted before the search, because the marks are bytes and cannot be looked for in the
    // QString.
    const QByteArray bytes = gbk::fromDisplay(text);
    if (!holdsFrameBytes(bytes))
        return bytes;
    // Two characters can meet in a mark's bytes; the figures alone always travel safely.
    return QByteArray::number(record.score, 'f', 1);
}

} // namespace tavrin::server
