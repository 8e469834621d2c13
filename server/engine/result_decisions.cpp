/*
 * Writes a teacher's decision as one tab-separated journal line, reads such a line back and words
 * it for display. The sequence number ties a decision to its result. The name is converted to GBK
 * and escaped on the way out, and parsing undoes both in reverse order.
 */
#include "result_decisions.h"

#include "client_ini.h"
#include "gbk.h"
#include "frame.h"

#include <QList>

namespace tavrin::server {
namespace {

const QByteArray kTag("#decision");
const QByteArray kAccepted("accepted");
const QByteArray kVoided("voided");

} // namespace

QByteArray formatDecisionLine(quint64 sequence, const ResultDecision &d) {
    // Any kind but Voided is written as accepted, so a decision of None must not be passed in.
    const QList<QByteArray> columns = {
        kTag,
        QByteArray::number(sequence),
        d.kind == Decision::Voided ? kVoided : kAccepted,
        wire::EscapeIniValue(gbk::fromDisplay(d.by)),
        d.at.toUTC().toString(Qt::ISODateWithMs).toLatin1(),
    };
    return columns.join('\t') + '\n';
}

std::optional<std::pair<quint64, ResultDecision>> parseDecisionLine(const QByteArray &line) {
    const QList<QByteArray> c = line.split('\t');
    // load() hands over whole lines that start with '#', so the journal's header is turned away
    // here too.
    if (c.size() != 5 || c[0] != kTag || (c[2] != kAccepted && c[2] != kVoided))
        return std::nullopt;
    long long sequence = 0;
    if (!wire::ParseDecimal(c[1], &sequence) || sequence <= 0)
        return std::nullopt;
    ResultDecision d;
    d.kind = c[2] == kVoided ? Decision::Voided : Decision::Accepted;
    d.by = gbk::toDisplay(wire::UnescapeIniValue(c[3]));
    d.at = QDateTime::fromString(QString::fromLatin1(c[4]), Qt::ISODateWithMs);
    if (!d.at.isValid())
        return std::nullopt;
    return std::make_pair(static_cast<quint64>(sequence), d);
}

QString decisionWord(Decision kind) {
    switch (kind) {
    case Decision::None:
        return {};
    case Decision::Accepted:
        return QStringLiteral("已认可");
    case Decision::Voided:
        return QStringLiteral("已作废");
    }
    return {};
}

QString decisionText(const ResultDecision &d) {
    if (d.kind == Decision::None)
        return {};
    // One arg() call fills all three places in a single pass, so a "%3" inside the name stays as
    // it is.
    return QStringLiteral("%1（%2，%3）")
        .arg(decisionWord(d.kind), d.by,
             d.at.toLocalTime().toString(QStringLiteral("yyyy-MM-dd HH:mm")));
}

} // namespace tavrin::server
