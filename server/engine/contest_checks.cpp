// The engine's side of checking results against what the server saw, and of the teacher's
// decisions on the flagged ones.
#include "contest_engine.h"

#include "gbk.h"
#include "result_checks.h"
#include "result_decisions.h"
#include "result_report.h"

namespace tavrin::server {

void ContestEngine::checkResultOf(ResultRecord &record, int rowId) const {
    ServerView view;
    view.imported = record.isImported();
    view.textCharacters = textCharacters(settings_.text);
    if (!view.imported) {
        const RosterRow *row = roster_.find(rowId);
        if (row && !row->number.isEmpty())
            view.identifiedNumber = withoutNulBytes(row->number);
        view.measuredSeconds = watch_.elapsedSeconds(rowId);
        // A row kept across a restart of the server had started, but when is not known.
        view.startedUnmeasured = !view.measuredSeconds && row &&
                                 (row->progress == ClientState::Typing || row->progress == ClientState::Submitted);
        view.address = peerAddressOf(record);
        for (const ResultRecord &kept : results_.all())
            if (kept.number == record.number)
                view.earlier.push_back(&kept);
        for (const ResultRecord *waiting : results_.waiting())
            if (waiting->number == record.number)
                view.earlier.push_back(waiting);
    }
    record.problem = record.unreadable ? record.problem : checksProblem(checkResult(record, view));
}

bool ContestEngine::decideResult(quint64 sequence, Decision kind, const QString &by, QString *error) {
    const ResultDecision decision{kind, by, QDateTime::currentDateTimeUtc()};
    if (!results_.decide(sequence, decision, error))
        return false;
    roster_.refreshAll(); // the rows' marks, and which of a number's results counts
    const ResultRecord *decided = resultFor(sequence);
    emit event(QStringLiteral("%1 号成绩（%2 %3）%4")
                   .arg(sequence)
                   .arg(gbk::toDisplay(decided->number), gbk::toDisplay(decided->name), decisionText(decision)));
    return true;
}

} // namespace tavrin::server
