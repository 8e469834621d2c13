#include "isolated_read.h"

#include "pelund_texts.h"

#include <array>
#include <cerrno>
#include <limits>
#include <cstdint>
#include <fcntl.h>
#include <sys/wait.h>
#include <unistd.h>

namespace pelund {
namespace {

// What the child sends: a status byte, then the error text, or the column flags, the row count,
// the size of the rows text and the text itself as the table holds it (fields ended by NULs).
constexpr char kFailed = 'E';
constexpr char kTable = 'T';

struct TableHead {
    std::array<char, ColumnCount> present;
    std::array<char, ColumnCount> numeric;
    std::uint32_t rows;
    std::uint64_t textSize;
};

// Moves all `size` bytes with `transfer` (read or write), however the kernel splits them.
template <typename Transfer, typename Bytes> bool whole(Transfer transfer, int fd, Bytes *data, std::size_t size) {
    for (std::size_t done = 0; done < size;) {
        const ssize_t n = transfer(fd, data + done, size - done);
        if (n < 0 && errno == EINTR)
            continue;
        if (n <= 0)
            return false;
        done += std::size_t(n);
    }
    return true;
}

bool writeAll(int fd, const char *data, std::size_t size) { return whole(::write, fd, data, size); }
bool readExactly(int fd, char *data, std::size_t size) { return whole(::read, fd, data, size); }

bool send(int fd, const JetReadResult &read) {
    if (!read.table)
        return writeAll(fd, &kFailed, 1) && writeAll(fd, read.error.constData(), std::size_t(read.error.size()));
    const ScoreTable &table = *read.table;
    TableHead head{};
    for (int c = 0; c < ColumnCount; ++c) {
        head.present[c] = table.present[c];
        head.numeric[c] = table.numeric[c];
    }
    head.rows = static_cast<std::uint32_t>(table.rowCount());
    head.textSize = std::uint64_t(table.rowsText().size());
    return writeAll(fd, &kTable, 1) && writeAll(fd, reinterpret_cast<const char *>(&head), sizeof head) &&
           writeAll(fd, table.rowsText().constData(), std::size_t(head.textSize));
}

JetReadResult receive(int fd) {
    const JetReadResult broken{std::nullopt, texts::cannotOpenDatabase()};
    char status = 0;
    if (!readExactly(fd, &status, 1))
        return broken;
    if (status == kFailed) {
        QByteArray error;
        char chunk[512];
        for (ssize_t n; (n = ::read(fd, chunk, sizeof chunk)) != 0;)
            if (n > 0)
                error.append(chunk, n);
            else if (errno != EINTR)
                break;
        return {std::nullopt, error};
    }
    TableHead head{};
    if (status != kTable || !readExactly(fd, reinterpret_cast<char *>(&head), sizeof head) ||
        head.textSize > std::numeric_limits<std::uint32_t>::max())
        return broken;
    // The text is read straight into the table's own buffer: no second copy of the rows.
    QByteArray text(qsizetype(head.textSize), Qt::Uninitialized);
    ScoreTable table;
    if (!readExactly(fd, text.data(), std::size_t(head.textSize)) || !table.adoptRows(std::move(text), head.rows))
        return broken;
    for (int c = 0; c < ColumnCount; ++c) {
        table.present[c] = head.present[c] != 0;
        table.numeric[c] = head.numeric[c] != 0;
    }
    return {std::move(table), {}};
}

} // namespace

JetReadResult readJetScoreTableIsolated(const QString &path, const QString &password) {
    int pipeFds[2];
    if (::pipe2(pipeFds, O_CLOEXEC) != 0)
        return {std::nullopt, texts::cannotOpenDatabase()};
    const pid_t child = ::fork();
    if (child < 0) {
        ::close(pipeFds[0]);
        ::close(pipeFds[1]);
        return {std::nullopt, texts::cannotOpenDatabase()};
    }
    if (child == 0) {
        ::close(pipeFds[0]);
        const bool sent = send(pipeFds[1], readJetScoreTable(path, password));
        ::_exit(sent ? 0 : 1); // no exit handlers: they belong to the host
    }
    ::close(pipeFds[1]);
    JetReadResult result = receive(pipeFds[0]);
    ::close(pipeFds[0]);
    int status = 0;
    while (::waitpid(child, &status, 0) < 0 && errno == EINTR) {
    }
    if (!WIFEXITED(status) || WEXITSTATUS(status) != 0)
        return {std::nullopt, texts::cannotOpenDatabase()};
    return result;
}

} // namespace pelund
