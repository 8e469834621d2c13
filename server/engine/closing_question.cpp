/*
 * Builds the question from up to two facts and leaves out one whose count is 0; with neither there
 * is no question. The engine's overload supplies the roster's online count and the store's pending
 * results.
 */
#include "closing_question.h"

#include "contest_engine.h"

#include <QStringList>

namespace tavrin::server {

QString closingQuestion(int online, int unconfirmed) {
    QStringList facts;
    if (online > 0)
        facts << QStringLiteral("%1 名考生在线").arg(online);
    if (unconfirmed > 0)
        facts << QStringLiteral("%1 份成绩尚未确认").arg(unconfirmed);
    if (facts.isEmpty())
        return {};
    return QStringLiteral("还有 ") + facts.join(QStringLiteral("，")) + QStringLiteral("，确定关闭？");
}

QString closingQuestion(const ContestEngine &engine) {
    return closingQuestion(engine.roster().onlineCount(), engine.results().pendingCount());
}

} // namespace tavrin::server
