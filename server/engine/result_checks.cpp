/*
 * Compares a readable result with the server's own view of the contestant and carries the failures
 * through the journal as text. checkResult() yields flags with ASCII details, checksProblem()
 * joins them into the `problem` string, and failedChecks() parses that string back for the display
 * texts, without a new comparison. Writer and parser share one key table, prefix and separator.
 * Imported results skip the checks that need a connection.
 */
#include "result_checks.h"

#include "gbk.h"
#include "result_decisions.h"

#include <QStringList>

namespace tavrin::server {
namespace {

// Tells a list of checks from the reason an unreadable result keeps in the same field. Journals
// already written hold this prefix, so changing it would make their flags vanish on reading.
const QString kChecksPrefix = QStringLiteral("checks: ");
const QString kSeparator = QStringLiteral("; ");

struct FlagKey {
    CheckFlag flag;
    const char *key;
};
// The words are stored in journals; a renamed one no longer matches in failedChecks(), which skips
// unknown keys silently.
const FlagKey kKeys[] = {
    {CheckFlag::OtherNumber, "number"},      {CheckFlag::TooManyCharacters, "characters"},
    {CheckFlag::TooManySeconds, "seconds"},  {CheckFlag::NoStartNotice, "no-start"},
    {CheckFlag::BeyondHumanSpeed, "speed"},  {CheckFlag::OtherAddress, "address"},
};

const char *keyOf(CheckFlag flag) {
    for (const FlagKey &k : kKeys)
        if (k.flag == flag)
            return k.key;
    return "";
}

QByteArray figures(long long a, long long b, char between = '/') {
    return QByteArray::number(a) + between + QByteArray::number(b);
}

} // namespace

QString peerAddressOf(const ResultRecord &record) {
    if (record.isImported())
        return {};
    // Cuts at the last colon, since an IPv6 address has colons of its own: "[::1]:50012" becomes
    // "[::1]", and the brackets go next.
    QString address = record.peer.left(record.peer.lastIndexOf(QLatin1Char(':')));
    if (address.startsWith(QLatin1Char('[')) && address.endsWith(QLatin1Char(']')))
        address = address.mid(1, address.size() - 2);
    return address;
}

std::vector<FailedCheck> checkResult(const ResultRecord &r, const ServerView &view) {
    std::vector<FailedCheck> failed;
    if (r.unreadable)
        return failed;
    const long long typed = static_cast<long long>(r.right) + r.wrong;
    // Percent-encoding keeps the '/', '=' and "; " of the stored form out of the number.
    // checkReason() reads an empty detail as a connection that never logged in.
    if (!view.imported && view.identifiedNumber.value_or(QByteArray()) != r.number)
        failed.push_back({CheckFlag::OtherNumber,
                          view.identifiedNumber ? view.identifiedNumber->toPercentEncoding() : QByteArray()});
    if (typed > view.textCharacters + kPastTextEndCharacters || r.right > view.textCharacters)
        failed.push_back({CheckFlag::TooManyCharacters, figures(typed, view.textCharacters)});
    // With 595 seconds measured, a report of 600 passes and 601 fails as "601/595".
    if (!view.imported && view.measuredSeconds && r.secondsUsed > *view.measuredSeconds + kClockDriftSeconds)
        failed.push_back({CheckFlag::TooManySeconds, figures(r.secondsUsed, *view.measuredSeconds)});
    // A start from before a restart is known but has no time, so it must not count as missing. A
    // result with nothing typed passes too.
    if (!view.imported && !view.measuredSeconds && !view.startedUnmeasured && typed > 0)
        failed.push_back({CheckFlag::NoStartNotice, QByteArray::number(typed)});
    // The client counts whole seconds: a second more is the most its clock can be behind.
    const long long perMinute = typed * 60 / (static_cast<long long>(r.secondsUsed) + 1);
    // The added second also keeps a time of 0 from dividing by zero. In 9 seconds, 177 characters
    // give 177 * 60 / 10 = 1062 and fail; 176 give 1056 and pass.
    if (perMinute > kFastestTypingPerMinute)
        failed.push_back({CheckFlag::BeyondHumanSpeed, QByteArray::number(perMinute)});
    if (!view.imported) {
        // One differing address is enough: the first found is reported and the loop ends. Imports
        // have no address and are passed over.
        for (const ResultRecord *earlier : view.earlier) {
            const QString address = peerAddressOf(*earlier);
            if (!earlier->unreadable && earlier->number == r.number && !address.isEmpty() && address != view.address) {
                failed.push_back({CheckFlag::OtherAddress, address.toLatin1()});
                break;
            }
        }
    }
    return failed;
}

QString checksProblem(const std::vector<FailedCheck> &failed) {
    if (failed.empty())
        return {};
    QStringList entries;
    for (const FailedCheck &f : failed)
        entries << QString::fromLatin1(keyOf(f.flag)) +
                       (f.detail.isEmpty() ? QString() : QLatin1Char('=') + QString::fromLatin1(f.detail));
    return kChecksPrefix + entries.join(kSeparator);
}

std::vector<FailedCheck> failedChecks(const ResultRecord &record) {
    std::vector<FailedCheck> failed;
    if (record.unreadable || !record.problem.startsWith(kChecksPrefix))
        return failed;
    // "checks: seconds=600/3; no-start" yields TooManySeconds with "600/3" and NoStartNotice with
    // an empty detail.
    for (const QString &entry : record.problem.mid(kChecksPrefix.size()).split(kSeparator)) {
        const qsizetype equals = entry.indexOf(QLatin1Char('='));
        const QString key = equals < 0 ? entry : entry.left(equals);
        for (const FlagKey &k : kKeys)
            if (key == QLatin1String(k.key))
                failed.push_back({k.flag, equals < 0 ? QByteArray() : entry.mid(equals + 1).toLatin1()});
    }
    return failed;
}

bool isFlagged(const ResultRecord &record) { return !failedChecks(record).empty(); }

bool mayCount(const ResultRecord &record) { return !record.unreadable && record.decision.kind != Decision::Voided; }

QString checkName(CheckFlag flag) {
    switch (flag) {
    case CheckFlag::OtherNumber: return QStringLiteral("编号不符");
    case CheckFlag::TooManyCharacters: return QStringLiteral("字数超出");
    case CheckFlag::TooManySeconds: return QStringLiteral("用时超出");
    case CheckFlag::NoStartNotice: return QStringLiteral("未开始");
    case CheckFlag::BeyondHumanSpeed: return QStringLiteral("速度超限");
    case CheckFlag::OtherAddress: return QStringLiteral("地址不同");
    }
    return {};
}

QString checkReason(const FailedCheck &f) {
    // value() gives an empty string for a missing part, so details with one figure or none need no
    // case of their own.
    const QList<QByteArray> p = f.detail.split('/');
    const QString a = QString::fromLatin1(p.value(0)), b = QString::fromLatin1(p.value(1));
    switch (f.flag) {
    case CheckFlag::OtherNumber:
        return f.detail.isEmpty() ? QStringLiteral("该连接没有登录就交来成绩")
                                  : QStringLiteral("报告的编号与该连接登录的编号 %1 不同")
                                        .arg(gbk::toDisplay(QByteArray::fromPercentEncoding(f.detail)));
    case CheckFlag::TooManyCharacters: return QStringLiteral("正确字与错误字共 %1，超过文本的 %2 字").arg(a, b);
    case CheckFlag::TooManySeconds:
        return QStringLiteral("报告用时 %1 秒，服务器自开始通知起只测得 %2 秒（已扣除锁定时间，允许误差 %3 秒）")
            .arg(a, b)
            .arg(kClockDriftSeconds);
    case CheckFlag::NoStartNotice: return QStringLiteral("没有收到开始通知，却报告打了 %1 字").arg(a);
    case CheckFlag::BeyondHumanSpeed:
        return QStringLiteral("每分钟 %1 字，超过人能达到的 %2 字").arg(a).arg(kFastestTypingPerMinute);
    case CheckFlag::OtherAddress: return QStringLiteral("同一编号已有来自另一地址 %1 的成绩").arg(a);
    }
    return {};
}

QString checksText(const ResultRecord &record) {
    const std::vector<FailedCheck> failed = failedChecks(record);
    if (failed.empty() && record.decision.kind == Decision::None)
        return {};
    QStringList reasons;
    for (const FailedCheck &f : failed)
        reasons << checkReason(f);
    QString text = failed.empty() ? QString() : QStringLiteral("存疑：") + reasons.join(QStringLiteral("；")) + QStringLiteral("；");
    return text + (record.decision.kind == Decision::None ? QStringLiteral("待教师裁定") : decisionText(record.decision));
}

} // namespace tavrin::server
