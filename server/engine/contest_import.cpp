// The engine's side of importing contestants' local records.
#include "contest_engine.h"

#include "gbk.h"
#include "result_checks.h"

#include <QFileInfo>
#include <QHash>
#include <QSet>

namespace tavrin::server {
namespace {

QString describe(const ImportOutcome &o) {
    const QString where = QFileInfo(o.file).fileName() + (o.key.isEmpty() ? QString() : QLatin1Char(' ') + QString::fromLatin1(o.key));
    const QString who = QStringLiteral("%1 %2").arg(gbk::toDisplay(o.record.number), gbk::toDisplay(o.record.name));
    switch (o.kind) {
    case ImportOutcome::Kind::AlreadyPresent:
        // A filled archive folder is what tells a match in an archived contest from one in the
        // current contest.
        if (!o.archive.isEmpty())
            return QStringLiteral("导入 %1：%2 的成绩已在已归档的比赛 %3 中（%4 号），未导入本场比赛")
                .arg(where, who, QFileInfo(o.archive).fileName())
                .arg(o.record.sequence);
        return QStringLiteral("导入 %1：%2 的成绩已有（%3 号），未重复保存").arg(where, who).arg(o.record.sequence);
    case ImportOutcome::Kind::NotSaved:
        return QStringLiteral("导入 %1：%2 的成绩暂未保存（%3），稍后重试").arg(where, who, o.reason);
    case ImportOutcome::Kind::Imported:
        return {}; // told when it is kept
    default:
        return QStringLiteral("导入 %1：%2").arg(where, o.reason);
    }
}

} // namespace

// Works in three passes: sort each record into an outcome and submit the new ones, flush the
// journal, then settle the submitted outcomes by what the store really kept.
std::vector<ImportOutcome> ContestEngine::importLocalRecords(const QStringList &files) {
    using Kind = ImportOutcome::Kind;
    std::vector<ImportOutcome> outcomes;
    // Holds indexes, not pointers, because outcomes keeps growing and may move its elements.
    std::vector<size_t> submitted;            // outcomes whose result went to the store
    QSet<QByteArray> submittedByCounts;       // the same record twice in this import
    // A computer's client.ini keeps its earlier contestants' records, of earlier lessons too:
    // those the archives hold stay there.
    QHash<QByteArray, std::pair<QString, ResultRecord>> archived; // by counts, newest contest first
    // Folders come newest first and a key already present is not replaced, so a record found in
    // two archives is reported with the newer one.
    for (const QString &folder : archivedContests(setup_.journalPath))
        for (const ResultRecord &record : archivedResults(folder, setup_.journalPath))
            if (const QByteArray counts = ResultStore::countsKey(record); !record.unreadable && !archived.contains(counts))
                archived.insert(counts, {folder, record});
    for (const QString &path : files) {
        const RecordFile file = readRecordFile(path, setup_.scramble, settings_.text,
                                               settings_.contestSeconds);
        if (!file.readable) {
            outcomes.push_back({Kind::FileUnreadable, path, {}, {}, QStringLiteral("文件无法读取")});
            continue;
        }
        if (file.results.empty() && file.unreadable.empty())
            outcomes.push_back({Kind::NoRecords, path, {}, {}, QStringLiteral("没有考生本地成绩记录")});
        for (const auto &[key, reason] : file.unreadable)
            outcomes.push_back({Kind::Unreadable, path, key, {}, reason});
        // Taken by value, because the file is const and checkResultOf writes into the record.
        for (auto [key, record] : file.results) {
            // Row 0 stands for no row; for an imported record checkResultOf never looks it up.
            checkResultOf(record, 0);
            // The current contest is asked before the archives, so a record in both is reported
            // with its number in this contest.
            if (const ResultRecord *same = results_.findSameCounts(record)) {
                outcomes.push_back({Kind::AlreadyPresent, path, key, *same, {}});
                continue;
            }
            const QByteArray counts = ResultStore::countsKey(record);
            if (const auto earlier = archived.constFind(counts); earlier != archived.cend()) {
                outcomes.push_back({Kind::AlreadyPresent, path, key, earlier->second, {}, earlier->first});
                continue;
            }
            const bool repeated = submittedByCounts.contains(counts);
            // NotSaved is the starting assumption and is corrected after the flush. A repeat is
            // listed in submitted as well, though not sent to the store again, so that it also
            // receives the kept record or the failure.
            outcomes.push_back({repeated ? Kind::AlreadyPresent : Kind::NotSaved, path, key, record, {}});
            submitted.push_back(outcomes.size() - 1);
            if (repeated)
                continue;
            submittedByCounts.insert(counts);
            // The callback may run after this function has returned, when a failed write succeeds
            // on a later try, so it captures the engine and no local variables.
            results_.submit(record, [this](const ResultRecord &kept, bool) {
                roster_.addImported(kept.number, kept.name, kept.sequence);
                const QString checks = checksText(kept);
                emit event(QStringLiteral("%1 号成绩已从考生本地记录导入：%2 %3，得分 %4（%5）%6")
                               .arg(kept.sequence)
                               .arg(gbk::toDisplay(kept.number), gbk::toDisplay(kept.name))
                               .arg(kept.score, 0, 'f', 1)
                               .arg(kept.peer.mid(kImportedPeerPrefix.size()))
                               .arg(checks.isEmpty() ? QString() : QStringLiteral("，") + checks));
            });
        }
    }
    QString journalError;
    results_.flush(&journalError);
    for (size_t index : submitted) {
        ImportOutcome &outcome = outcomes[index];
        // Say two files hold the same record and the store keeps it as number 12: the first
        // outcome becomes Imported, the second stays AlreadyPresent, and both show 12. If the
        // flush fails and nothing is kept, both become NotSaved with the journal's reason.
        if (const ResultRecord *kept = results_.findSameCounts(outcome.record)) {
            if (outcome.kind == Kind::NotSaved)
                outcome.kind = Kind::Imported;
            outcome.record = *kept;
        } else {
            outcome.kind = Kind::NotSaved;
            outcome.reason = journalError;
        }
    }
    // An imported record gives an empty line and is skipped, as the submit callback has already
    // logged it.
    for (const ImportOutcome &outcome : outcomes)
        if (const QString line = describe(outcome); !line.isEmpty())
            emit event(line);
    return outcomes;
}

} // namespace tavrin::server
