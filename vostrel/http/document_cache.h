#pragma once
// Small documents kept in memory, each checked against its file on every use: a hit costs one
// stat instead of open, link check, read and close. A file that changed, moved or became a
// link elsewhere no longer matches and is opened and checked again.
#include <QByteArray>
#include <QHash>

#include <sys/stat.h>

namespace http {

class DocumentCache {
public:
    // The content of `fileName` when it is cached and the file is still the one cached.
    const QByteArray *find(const QByteArray &fileName);
    // Keeps `content`, read from the opened file described by `st` (checked to lie inside the
    // document directory), when it is small enough.
    void keep(const QByteArray &fileName, const struct stat &st, const QByteArray &content);

    static constexpr qint64 kMaxDocument = 65536;
    static constexpr qint64 kMaxBytes = 16 * 1024 * 1024;

private:
    struct Entry {
        dev_t dev;
        ino_t ino;
        off_t size;
        struct timespec mtime, ctime;
        QByteArray content;
    };
    QHash<QByteArray, Entry> entries_;
    qint64 bytes_ = 0;
};

} // namespace http
