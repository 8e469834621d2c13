/*
 * Maps a request path to a document name by decoding it, testing its segments and adding the
 * default document after a final slash. Opening applies a second, separate check: the kernel is
 * asked which file the new descriptor refers to, and that path must lie below the resolved
 * directory, which catches links that a test of the text cannot see. Refusals come back as an
 * empty optional or -1.
 */
#include "document_path.h"

#include "hex_digit.h"

#include <fcntl.h>
#include <unistd.h>

#include <climits>
#include <charconv>
#include <cstdlib>

namespace http {
namespace {

bool isRefused(unsigned char c) { return c < 0x20 || c == 0x7F || c == '\\'; }

} // namespace

std::optional<QByteArray> decodedPath(const QByteArray &requestPath) {
    QByteArray decoded;
    decoded.reserve(requestPath.size() + 1);
    if (!requestPath.startsWith('/'))
        decoded.append('/');
    const char *p = requestPath.constData();
    const char *const end = p + requestPath.size();
    while (p < end) {
        // Copy the run up to the next escape in one piece, then decode the escape.
        const char *run = p;
        while (p < end && *p != '%' && !isRefused(static_cast<unsigned char>(*p)))
            ++p;
        decoded.append(run, p - run);
        if (p == end)
            break;
        if (*p != '%')
            return std::nullopt;
        // Three bytes must remain before the digits are read: "%41" gives 4 * 16 + 1 = 65, the
        // letter A, while a trailing "%4" stays as it is.
        const int hi = end - p >= 3 ? hexDigitValue(p[1]) : -1;
        const int lo = hi < 0 ? -1 : hexDigitValue(p[2]);
        if (lo < 0) {
            // Not an escape: a name may hold a "%" that the client did not encode.
            decoded.append('%');
            ++p;
            continue;
        }
        const char c = static_cast<char>(hi * 16 + lo);
        // The byte behind an escape has not passed the test on plain bytes yet, so it is tested
        // here.
        if (c == '/' || isRefused(static_cast<unsigned char>(c)))
            return std::nullopt;
        decoded.append(c);
        p += 3;
    }
    // The decoded path starts with "/": every segment follows a "/".
    for (qsizetype slash = 0; slash >= 0; slash = decoded.indexOf('/', slash + 1)) {
        const qsizetype end = decoded.indexOf('/', slash + 1);
        // Works on the decoded text, so encoded dots are caught too: in "/a/../b" the slashes at 2
        // and 5 give 5 - 2 - 1 = 2 bytes, "..", and the path is refused.
        const QByteArrayView segment = QByteArrayView(decoded).sliced(slash + 1, (end < 0 ? decoded.size() : end) - slash - 1);
        if (segment == "." || segment == "..")
            return std::nullopt;
    }
    return decoded;
}

std::optional<QByteArray> documentName(const QByteArray &requestPath, const QByteArray &defaultDoc) {
    std::optional<QByteArray> name = decodedPath(requestPath);
    if (name && name->endsWith('/'))
        name->append(defaultDoc);
    return name;
}

int openDocument(const QByteArray &fileName, const QByteArray &canonicalDocDir, struct stat *st) {
    // An empty directory would be a prefix of every path and pass the test below.
    if (canonicalDocDir.isEmpty())
        return -1;
    // O_NONBLOCK keeps a FIFO from stalling the thread.
    const int fd = ::open(fileName.constData(), O_RDONLY | O_CLOEXEC | O_NONBLOCK | O_NOCTTY);
    if (fd < 0)
        return -1;
    char link[40] = "/proc/self/fd/";
    *std::to_chars(link + 14, link + sizeof link - 1, fd).ptr = '\0';
    char opened[PATH_MAX];
    const ssize_t n = ::readlink(link, opened, sizeof opened);
    const QByteArrayView openedPath(opened, n > 0 ? n : 0);
    // The byte after the prefix must be a slash: for "/srv/doc", the file "/srv/doc2/a" shares the
    // first 8 bytes but has "2" next and is refused.
    const bool inside = openedPath.startsWith(canonicalDocDir) &&
                        openedPath.size() > canonicalDocDir.size() &&
                        (canonicalDocDir == "/" || openedPath.at(canonicalDocDir.size()) == '/');
    if (!inside || ::fstat(fd, st) != 0 || !S_ISREG(st->st_mode)) {
        ::close(fd);
        return -1;
    }
    return fd;
}

QByteArray canonicalDirectory(const QByteArray &docDir) {
    char *resolved = ::realpath(docDir.isEmpty() ? "." : docDir.constData(), nullptr);
    if (!resolved)
        return {};
    const QByteArray result(resolved);
    std::free(resolved);
    return result;
}

QByteArray contentTypeFor(const QByteArray &name) {
    static const struct {
        const char *ending;
        const char *type;
    } table[] = {
        {"htm", "text/html"},  {"html", "text/html"},  {"gif", "image/gif"},
        {"bmp", "image/bmp"},  {"jpg", "image/jpeg"},  {"jpeg", "image/jpeg"},
        {"txt", "text/plain"},
    };
    for (const auto &row : table) {
        const qsizetype n = qstrlen(row.ending);
        if (name.size() < n)
            continue;
        const char *tail = name.constData() + name.size() - n;
        qsizetype i = 0;
        // Setting bit 0x20 turns "G" (0x47) into "g" (0x67).
        while (i < n && (tail[i] | 0x20) == row.ending[i])   // the endings are lower-case letters
            ++i;
        // The result refers to the table's string literal without copying it.
        if (i == n)
            return QByteArray::fromRawData(row.type, qstrlen(row.type));
    }
    return QByteArray::fromRawData("application/binary", 18);
}

} // namespace http
