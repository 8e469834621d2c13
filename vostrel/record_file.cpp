#include "record_file.h"

#include "gbk.h"

#include <fcntl.h>
#include <sys/file.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <climits>
#include <cstring>

namespace vostrel {
namespace {

// The error's name (EACCES, ENOSPC): the same in every locale, unlike its description.
QByteArray errorName(int error) {
    const char *name = ::strerrorname_np(error);
    return name ? QByteArray(name) : QByteArray::number(error);
}

} // namespace

QByteArray recordFileName() {
    char exe[PATH_MAX];
    const ssize_t n = ::readlink("/proc/self/exe", exe, sizeof exe);
    const QByteArray path(exe, n > 0 ? static_cast<int>(n) : 0);
    return path.left(path.lastIndexOf('/') + 1) + "CgiFrm1.txt";
}

QByteArray appendRecord(const QByteArray &fileName, const QByteArray &line) {
    const int fd = ::open(fileName.constData(), O_WRONLY | O_CREAT | O_APPEND | O_CLOEXEC, 0644);
    if (fd < 0)
        return errorName(errno);
    // Opened "without sharing": a program that holds a lock on the file makes the append fail.
    struct stat st;
    int error = ::flock(fd, LOCK_EX | LOCK_NB) == 0 && ::fstat(fd, &st) == 0 ? 0 : errno;
    const bool locked = error == EWOULDBLOCK;
    if (!error) {
        for (qint64 written = 0; !error && written < line.size();) {
            const ssize_t n = ::write(fd, line.constData() + written, static_cast<size_t>(line.size() - written));
            written += n > 0 ? n : 0;
            error = n > 0 ? 0 : n < 0 ? errno : EIO;
        }
        // A half-written line would join the next submission's line: take it back.
        const int cutBack = error ? ::ftruncate(fd, st.st_size) : 0;
        static_cast<void>(cutBack);
    }
    ::close(fd);
    if (locked)
        return gbk::fromUtf8("文件被其他程序锁定");
    return error ? errorName(error) : QByteArray();
}

} // namespace vostrel
