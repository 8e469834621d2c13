#include "contest_archive.h"

#include "csv_export.h"
#include "result_journal.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>

namespace tavrin::server {
namespace {

constexpr int kLongestTextName = 60;

// What no common file system takes in a name, and control characters.
bool unsafeInName(QChar c) {
    return c.unicode() < 0x20 || c.unicode() == 0x7F || QStringLiteral("/\\:*?\"<>|").contains(c);
}

QString safeName(const QString &text) {
    QString name = text;
    for (QChar &c : name)
        if (unsafeInName(c))
            c = QLatin1Char('_');
    // Trimmed after the cut, so that a cut just behind a space leaves none at the end.
    name = name.left(kLongestTextName).trimmed();
    // "../x" has become ".._x" by now and ends as "_x"; a name of dots alone ends empty and
    // becomes 比赛.
    while (name.startsWith(QLatin1Char('.'))) // no hidden folder, no "." or ".."
        name.remove(0, 1);
    return name.isEmpty() ? QStringLiteral("比赛") : name;
}

// The journal goes into an archive last: a folder without it is an archive cut short (the
// server was killed while making it), holding no contest of its own.
bool holdsJournal(const QString &folder, const QString &journalPath) {
    return QFile::exists(QDir(folder).filePath(QFileInfo(journalPath).fileName()));
}

// A name not taken yet in `root`: "name", "name (2)", "name (3)"… An archive of that name cut
// short is removed and its name taken, so the contest it was made for is archived once.
QString freeFolder(const QDir &root, const QString &name, const QString &journalPath) {
    QString candidate = name;
    for (int n = 2; root.exists(candidate); ++n) {
        if (!holdsJournal(root.filePath(candidate), journalPath) && QDir(root.filePath(candidate)).removeRecursively())
            break;
        candidate = QStringLiteral("%1 (%2)").arg(name).arg(n);
    }
    return root.filePath(candidate);
}

} // namespace

QString archiveRoot(const QString &journalPath) {
    return QFileInfo(journalPath).absoluteDir().filePath(QStringLiteral("archive"));
}

QString archiveFolderName(const QDateTime &started, const QString &textSource) {
    // Only the last suffix goes: "lesson3.v2.txt" gives "lesson3.v2". For ".txt" nothing is left,
    // so the whole source is used.
    const QString fileName = QFileInfo(textSource).completeBaseName();
    return started.toLocalTime().toString(QStringLiteral("yyyy-MM-dd HHmm ")) +
           safeName(fileName.isEmpty() ? textSource : fileName);
}

std::optional<QString> archiveContest(const ContestToArchive &contest, QString *error) {
    const QDir root(archiveRoot(contest.journalPath));
    if (!root.mkpath(QStringLiteral("."))) {
        *error = QStringLiteral("无法建立归档文件夹 %1").arg(root.path());
        return std::nullopt;
    }
    const QString folder =
        freeFolder(root, archiveFolderName(contest.started, contest.textSource), contest.journalPath);
    if (!QDir().mkdir(folder)) {
        *error = QStringLiteral("无法建立归档文件夹 %1").arg(folder);
        return std::nullopt;
    }
    const QDir into(folder);
    const auto fail = [&](const QString &reason) {
        *error = reason;
        QDir(folder).removeRecursively();
        return std::nullopt;
    };
    if (!exportResultsCsv(*contest.results, into.filePath(kArchivedCsvName), error, contest.counting))
        return fail(*error);
    if (contest.writeScoreDatabase && !contest.writeScoreDatabase(folder, *contest.results, contest.counting, error))
        return fail(*error);
    if (QFile::exists(contest.keptContestPath) &&
        !QFile::copy(contest.keptContestPath, into.filePath(QFileInfo(contest.keptContestPath).fileName())))
        return fail(QStringLiteral("无法把比赛记录复制到 %1").arg(folder));
    if (QFile::exists(contest.journalPath) &&
        !QFile::rename(contest.journalPath, into.filePath(QFileInfo(contest.journalPath).fileName())))
        return fail(QStringLiteral("无法把成绩日志移到 %1").arg(folder));
    return folder;
}

QStringList archivedContests(const QString &journalPath) {
    const QDir root(archiveRoot(journalPath));
    QStringList folders;
    for (const QString &name : root.entryList(QDir::Dirs | QDir::NoDotAndDotDot, QDir::Name | QDir::Reversed))
        if (holdsJournal(root.filePath(name), journalPath))
            folders << root.filePath(name);
    return folders;
}

std::vector<ResultRecord> archivedResults(const QString &folder, const QString &journalPath) {
    QString error;
    auto journal = ResultJournal(QDir(folder).filePath(QFileInfo(journalPath).fileName())).load(&error);
    return journal ? std::move(journal->records) : std::vector<ResultRecord>{};
}

QHash<QByteArray, ResultRecord> archivedReports(const QString &folder, const QString &journalPath) {
    QHash<QByteArray, ResultRecord> byReport;
    for (const ResultRecord &record : archivedResults(folder, journalPath))
        byReport.insert(record.raw, record);
    return byReport;
}

} // namespace tavrin::server
