#include "document_cache.h"

#include <unistd.h>

namespace http {
namespace {

bool sameTime(const struct timespec &a, const struct timespec &b) {
    return a.tv_sec == b.tv_sec && a.tv_nsec == b.tv_nsec;
}

} // namespace

OpenFile::~OpenFile() { ::close(fd_); }

bool DocumentCache::checkDue(const QByteArray &fileName, quint64 requestMoment) const {
    const auto it = entries_.find(fileName);
    return it != entries_.end() && it->second.checkedAt <= requestMoment;
}

CachedDocument *DocumentCache::find(const QByteArray &fileName, quint64 requestMoment) {
    const auto it = entries_.find(fileName);
    if (it == entries_.end())
        return nullptr;
    Entry &e = it->second;
    if (e.checkedAt > requestMoment)
        return &e.document;
    struct stat st;
    e.checkedAt = moment();
    if (::stat(fileName.constData(), &st) != 0 || st.st_dev != e.dev || st.st_ino != e.ino ||
        st.st_size != e.document.size || !sameTime(st.st_mtim, e.mtime) || !sameTime(st.st_ctim, e.ctime)) {
        drop(e);
        entries_.erase(it);
        return nullptr;
    }
    return &e.document;
}

void DocumentCache::keep(const QByteArray &fileName, const struct stat &st, const QByteArray &content) {
    if (content.size() > kMaxDocument || content.size() != st.st_size)
        return;
    insert(fileName, st, CachedDocument{content.size(), content, nullptr, {}, {}, {}});
}

std::shared_ptr<const OpenFile> DocumentCache::keepOpen(const QByteArray &fileName, const struct stat &st, int fd) {
    auto file = std::make_shared<const OpenFile>(fd);
    insert(fileName, st, CachedDocument{st.st_size, {}, file, {}, {}, {}});
    return file;
}

void DocumentCache::insert(const QByteArray &fileName, const struct stat &st, CachedDocument document) {
    const auto old = entries_.find(fileName);
    if (old != entries_.end())
        drop(old->second);
    const qint64 bytes = document.content.size();
    const int files = document.file ? 1 : 0;
    if (bytes_ + bytes > kMaxBytes || openFiles_ + files > kMaxOpenFiles) {   // simple and bounded: start afresh
        entries_.clear();
        bytes_ = 0;
        openFiles_ = 0;
    }
    entries_.insert_or_assign(fileName, Entry{st.st_dev, st.st_ino, st.st_mtim, st.st_ctim, moment(), std::move(document)});
    bytes_ += bytes;
    openFiles_ += files;
}

void DocumentCache::drop(const Entry &entry) {
    bytes_ -= entry.document.content.size();
    openFiles_ -= entry.document.file ? 1 : 0;
}

} // namespace http
