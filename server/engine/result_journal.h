#pragma once
// The append-only journal of results: the server's source of truth. One line per result,
// appended and flushed to disk before the contestant is told the result arrived.
#include "result_record.h"

#include <QString>
#include <optional>
#include <utility>
#include <vector>

namespace tavrin::server {

class ResultJournal {
public:
    explicit ResultJournal(QString path) : path_(std::move(path)) {}
    ~ResultJournal();
    ResultJournal(const ResultJournal &) = delete;
    ResultJournal &operator=(const ResultJournal &) = delete;

    const QString &path() const { return path_; }

    struct Contents {
        std::vector<ResultRecord> records; // scores applied
        int damagedLines = 0;              // torn or unreadable lines, skipped
        std::vector<std::pair<quint64, ResultDecision>> decisions; // result sequence, decision; journal order
    };
    // Reads back every whole line. A missing file is an empty journal; an unreadable one is an error.
    std::optional<Contents> load(QString *error) const;

    // Makes this object the journal's only writer: the file is opened (created if need be) and
    // locked, and stays so. False only when another process holds it (a running server, an
    // import); a journal that cannot be opened at all is not refused here, append() says why.
    bool claim(QString *error);
    // Closes the file and gives up the claim (its file has been moved away); the next claim()
    // or append() opens the path anew.
    void release();

    // Appends the records as lines and flushes them to the disk (fsync). On failure nothing is
    // confirmed; a torn line it may leave is skipped by load() and the next append starts afresh.
    bool append(const std::vector<ResultRecord> &records, QString *error);

    // Appends the teacher's decision on a kept result (result_decisions.h) and flushes it.
    bool appendDecision(quint64 sequence, const ResultDecision &decision, QString *error);

    static QByteArray formatLine(const ResultRecord &record);
    static std::optional<ResultRecord> parseLine(const QByteArray &line);

private:
    enum class Opened { Yes, InUse, Failed };
    Opened openForAppend(QString *error);
    bool appendBytes(const QByteArray &lines, QString *error);

    QString path_;
    int fd_ = -1;
};

} // namespace tavrin::server
