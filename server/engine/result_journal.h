#pragma once
// The append-only journal of results: the server's source of truth. One line per result,
// appended and flushed to disk before the contestant is told the result arrived.
#include "result_record.h"

#include <QString>
#include <optional>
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
    };
    // Reads back every whole line. A missing file is an empty journal; an unreadable one is an error.
    std::optional<Contents> load(QString *error) const;

    // Appends the records as lines and flushes them to the disk (fsync). On failure nothing is
    // confirmed; a torn line it may leave is skipped by load() and the next append starts afresh.
    bool append(const std::vector<ResultRecord> &records, QString *error);

    static QByteArray formatLine(const ResultRecord &record);
    static std::optional<ResultRecord> parseLine(const QByteArray &line);

private:
    bool openForAppend(QString *error);

    QString path_;
    int fd_ = -1;
};

} // namespace tavrin::server
