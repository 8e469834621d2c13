#include "record_file.h"

#include <fcntl.h>
#include <sys/file.h>
#include <sys/stat.h>
#include <unistd.h>

#include <climits>

namespace vostrel {

QByteArray recordFileName() {
    char exe[PATH_MAX];
    const ssize_t n = ::readlink("/proc/self/exe", exe, sizeof exe);
    const QByteArray path(exe, n > 0 ? static_cast<int>(n) : 0);
    return path.left(path.lastIndexOf('/') + 1) + "CgiFrm1.txt";
}

bool appendRecord(const QByteArray &fileName, const QByteArray &line) {
    const int fd = ::open(fileName.constData(), O_WRONLY | O_CREAT | O_APPEND | O_CLOEXEC, 0644);
    if (fd < 0)
        return false;
    // Opened "without sharing": a program that holds a lock on the file makes the append fail.
    struct stat st;
    bool ok = ::flock(fd, LOCK_EX | LOCK_NB) == 0 && ::fstat(fd, &st) == 0;
    if (ok) {
        qint64 written = 0;
        while (ok && written < line.size()) {
            const ssize_t n = ::write(fd, line.constData() + written, static_cast<size_t>(line.size() - written));
            ok = n > 0;
            written += ok ? n : 0;
        }
        // A half-written line would join the next submission's line: take it back.
        const int cutBack = ok ? 0 : ::ftruncate(fd, st.st_size);
        static_cast<void>(cutBack);
    }
    ::close(fd);
    return ok;
}

} // namespace vostrel
