/*
 * Hands a document out only while a fresh stat still matches what was recorded when it was kept.
 * Both ways of adding one share a single insertion step, which first takes an old entry off the
 * running totals; these must agree with the map, since the limits are tested against them alone.
 */
#include "document_cache.h"

#include <unistd.h>

namespace http {
namespace {

bool sameTime(const struct timespec &a, const struct timespec &b) {
    return a.tv_sec == b.tv_sec && a.tv_nsec == b.tv_nsec;
}

} // namespace

OpenFile::~OpenFile() { ::close(fd_); }

CachedDocument *DocumentCache::find(const QByteArray &fileName) {
    const auto it = entries_.find(fileName);
    if (it == entries_.end())
        return nullptr;
    struct stat st;
    Entry &e = it->second;
    // The change time also moves when a file is written and its modification time then set back,
    // so such an edit is noticed.
    if (::stat(fileName.constData(), &st) != 0 || st.st_dev != e.dev || st.st_ino != e.ino ||
        st.st_size != e.document.size || !sameTime(st.st_mtim, e.mtime) || !sameTime(st.st_ctim, e.ctime)) {
        drop(e);
        entries_.erase(it);
        return nullptr;
    }
    // Points into the map, so it holds only until this entry is replaced or erased.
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
    // With 16 files open, a new name makes 17 and empties the map; replacing one of the 16 gives
    // 15 + 1 and clears nothing.
    if (bytes_ + bytes > kMaxBytes || openFiles_ + files > kMaxOpenFiles) {   // simple and bounded: start afresh
        entries_.clear();
        bytes_ = 0;
        openFiles_ = 0;
    }
    entries_.insert_or_assign(fileName, Entry{st.st_dev, st.st_ino, st.st_mtim, st.st_ctim, std::move(document)});
    bytes_ += bytes;
    openFiles_ += files;
}

void DocumentCache::drop(const Entry &entry) {
    bytes_ -= entry.document.content.size();
    openFiles_ -= entry.document.file ? 1 : 0;
}

} // namespace http
