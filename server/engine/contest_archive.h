#pragma once
// A finished contest put away: its journal, its kept settings, its results as CSV and its score
// database go into a folder of their own, named after its start and its text, in "archive"
// beside the journal ("archive/2026-12-16 0930 lesson3/"). The score window can open an
// archived contest's database afterwards; nothing there is written again.
#include "result_record.h"
#include "retakes.h"

#include <QDateTime>
#include <QHash>
#include <QStringList>
#include <functional>
#include <optional>
#include <vector>

namespace tavrin::server {

// Writes the score database of `all` (the counting results only) into `folder`; false with a
// reason. The server's score-database writer provides it; without one no database is archived.
using ScoreDatabaseWriter = std::function<bool(const QString &folder, const std::vector<ResultRecord> &all,
                                               CountingResult rule, QString *error)>;

struct ContestToArchive {
    QString journalPath;            // moved into the folder
    QString keptContestPath;        // copied into the folder, when it exists
    QDateTime started;              // names the folder (local time)
    QString textSource;             // names the folder
    const std::vector<ResultRecord> *results = nullptr;
    CountingResult counting = CountingResult::First;
    ScoreDatabaseWriter writeScoreDatabase; // may be empty
};

inline const QString kArchivedCsvName = QStringLiteral("成绩.csv");

// The folder that holds the archived contests of a journal.
QString archiveRoot(const QString &journalPath);

// "2026-12-16 0930 lesson3": the start in local time and the text's file name without its
// extension, with what a file name cannot hold replaced by "_".
QString archiveFolderName(const QDateTime &started, const QString &textSource);

// Writes the CSV and the database into a new folder, copies the kept settings and moves the
// journal there last; returns the folder. On failure nothing is moved, the new folder is
// removed and `error` says why. A folder of the same name without the journal, left by a
// server killed while archiving, is replaced.
std::optional<QString> archiveContest(const ContestToArchive &contest, QString *error);

// The folders of the archived contests (those that hold the journal), newest first.
QStringList archivedContests(const QString &journalPath);

// The results kept by the contest archived in `folder`; empty when its journal does not read.
std::vector<ResultRecord> archivedResults(const QString &folder, const QString &journalPath);
// The same by their report bytes: a client that lost a confirmation may resend after 新比赛.
QHash<QByteArray, ResultRecord> archivedReports(const QString &folder, const QString &journalPath);

} // namespace tavrin::server
