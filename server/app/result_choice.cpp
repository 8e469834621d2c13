/*
 * Finds the results of one contestant number that a decision would change, and words each for the
 * teacher to choose from. The returned pointers refer to the store's own records, not to copies.
 */
#include "result_choice.h"

#include "result_checks.h"
#include "retakes.h"

namespace tavrin::server {

std::vector<const ResultRecord *> decidableResults(const ResultStore &store, const ResultRecord &shown,
                                                   Decision kind) {
    std::vector<const ResultRecord *> found;
    if (shown.unreadable)
        return found;
    for (const ResultRecord &record : store.all()) {
        if (record.unreadable || record.number != shown.number || record.decision.kind == kind)
            continue;
        // Voiding takes in unflagged results too. With a first result voided and unflagged, a
        // second flagged and undecided and a third plain, voiding offers the second and third, any
        // other decision just the second.
        if (kind == Decision::Voided || isFlagged(record))
            found.push_back(&record);
    }
    return found;
}

QString resultChoiceText(const ResultStore &store, const ResultRecord &record) {
    QString text = QStringLiteral("%1：正确 %2，错误 %3，用时 %4 秒")
                       .arg(attemptText(store.attemptOf(record)))
                       .arg(record.right)
                       .arg(record.wrong)
                       .arg(record.secondsUsed);
    if (const QString checks = checksText(record); !checks.isEmpty())
        text += QStringLiteral("；") + checks;
    return text;
}

} // namespace tavrin::server
