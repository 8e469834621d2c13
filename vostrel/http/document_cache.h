#pragma once
// Documents kept for the next request, each checked against its file on every use: a hit costs
// one stat instead of open, link check, read and close. Small documents are kept in memory; larger
// ones as an open descriptor the kernel sends from. A file that changed, moved or became a link
// elsewhere no longer matches and is opened and checked again.
#include <QByteArray>

#include <cstddef>
#include <memory>
#include <string_view>
#include <unordered_map>

#include <sys/stat.h>

namespace http {

// A document's descriptor, open for sending: closed once the cache and every answer still
// sending from it have let go, so a document dropped from the cache can finish going out.
class OpenFile {
public:
    explicit OpenFile(int fd) : fd_(fd) {}
    ~OpenFile();
    OpenFile(const OpenFile &) = delete;
    OpenFile &operator=(const OpenFile &) = delete;
    int fd() const { return fd_; }

private:
    int fd_;
};

struct CachedDocument {
    qint64 size = 0;
    QByteArray content;                     // a small document's bytes
    std::shared_ptr<const OpenFile> file;   // a larger document, sent from its descriptor
    // The "200 OK" head last sent with it, and the version and Connection text it was made for:
    // answers in a row are mostly alike and share it.
    QByteArray okHead, okHeadVersion, okHeadConnection;
};

class DocumentCache {
public:
    // Moments order the server's reads of requests and its checks of files, so that one check
    // of a file serves every request read before it: it saw each change made before any of
    // them arrived.
    quint64 moment() { return ++moment_; }
    // True when `fileName` is cached but has not been checked since `requestMoment`.
    bool checkDue(const QByteArray &fileName, quint64 requestMoment) const;
    // The document `fileName` when it is cached and the file is still the one cached: checked
    // again unless a check came after `requestMoment`, the moment the request was read.
    CachedDocument *find(const QByteArray &fileName, quint64 requestMoment);
    // Keeps `content`, read from the opened file described by `st` (checked to lie inside the
    // document directory), when it is small enough.
    void keep(const QByteArray &fileName, const struct stat &st, const QByteArray &content);
    // Takes the descriptor `fd` of a larger document (opened and checked as for keep()) and keeps
    // it open for the next requests.
    std::shared_ptr<const OpenFile> keepOpen(const QByteArray &fileName, const struct stat &st, int fd);

    static constexpr qint64 kMaxDocument = 65536;
    static constexpr qint64 kMaxBytes = 16 * 1024 * 1024;
    static constexpr int kMaxOpenFiles = 16;   // well inside the descriptors kept in reserve

private:
    struct Entry {
        dev_t dev;
        ino_t ino;
        struct timespec mtime, ctime;
        quint64 checkedAt;         // the moment of the last check against the file
        CachedDocument document;   // its size is the file's when it was kept
    };
    // The standard library's string hash: Qt's own, AES-based, took 5 % of a small kept-alive
    // answer's time for a file name on this machine.
    struct NameHash {
        size_t operator()(const QByteArray &name) const {
            return std::hash<std::string_view>()(std::string_view(name.constData(), size_t(name.size())));
        }
    };
    void insert(const QByteArray &fileName, const struct stat &st, CachedDocument document);
    void drop(const Entry &entry);

    std::unordered_map<QByteArray, Entry, NameHash> entries_;
    qint64 bytes_ = 0;
    int openFiles_ = 0;
    quint64 moment_ = 0;
};

} // namespace http
