#include "document_cache.h"

namespace http {
namespace {

bool sameTime(const struct timespec &a, const struct timespec &b) {
    return a.tv_sec == b.tv_sec && a.tv_nsec == b.tv_nsec;
}

} // namespace

const QByteArray *DocumentCache::find(const QByteArray &fileName) {
    const auto it = entries_.find(fileName);
    if (it == entries_.end())
        return nullptr;
    struct stat st;
    const Entry &e = *it;
    if (::stat(fileName.constData(), &st) != 0 || st.st_dev != e.dev || st.st_ino != e.ino ||
        st.st_size != e.size || !sameTime(st.st_mtim, e.mtime) || !sameTime(st.st_ctim, e.ctime)) {
        bytes_ -= e.content.size();
        entries_.erase(it);
        return nullptr;
    }
    return &e.content;
}

void DocumentCache::keep(const QByteArray &fileName, const struct stat &st, const QByteArray &content) {
    if (content.size() > kMaxDocument || content.size() != st.st_size)
        return;
    const auto old = entries_.constFind(fileName);
    if (old != entries_.constEnd())
        bytes_ -= old->content.size();
    if (bytes_ + content.size() > kMaxBytes) {   // simple and bounded: start afresh
        entries_.clear();
        bytes_ = 0;
    }
    entries_.insert(fileName, Entry{st.st_dev, st.st_ino, st.st_size, st.st_mtim, st.st_ctim, content});
    bytes_ += content.size();
}

} // namespace http
