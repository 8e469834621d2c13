/*
 * Keeps results and decisions as tab-separated lines in one file that is only added to. Both kinds
 * of append go through appendBytes(), which opens and locks the file if it is not open yet, closes
 * off a torn end, writes, and calls fsync before it reports success. load() reads through a handle
 * of its own, takes no lock and splits whole lines into results and decisions. The lock lasts only
 * while `fd_` is open, so release(), a failed write and the destructor all give it up.
 */
#include "result_journal.h"

#include "client_ini.h"
#include "frame.h"
#include "gbk.h"
#include "read_count.h"
#include "result_decisions.h"
#include "result_report.h"
#include "score_rule.h"

#include <QFile>
#include <QFileInfo>
#include <QList>

#include <cerrno>
#include <cstring>
#include <fcntl.h>
#include <sys/file.h>
#include <sys/stat.h>
#include <unistd.h>

namespace tavrin::server {
namespace {

const QByteArray kHeader("# tavrin result journal 1: sequence, received (UTC), peer, status, number, name, class, "
                         "seconds used, right, wrong, characters, contest seconds, raw report (hex), problem, "
                         "typeable characters\n");
constexpr int kColumns = 15;
constexpr int kColumnsBeforeTypeable = 14; // lines written before the score needed the typeable count
const QByteArray kOk("ok");
const QByteArray kUnreadable("unreadable");

// Reads errno, so it belongs right after the failed call, before a close() or the like can replace
// the value.
QString systemError(const QString &what) { return what + QStringLiteral(": ") + QString::fromLocal8Bit(std::strerror(errno)); }

bool writeAll(int fd, const QByteArray &bytes) {
    qsizetype done = 0;
    while (done < bytes.size()) {
        // write() may take just a part: of 100 bytes with 60 accepted, the next round offers the
        // 40 from offset 60.
        const ssize_t n = ::write(fd, bytes.constData() + done, bytes.size() - done);
        if (n < 0 && errno == EINTR)
            continue;
        if (n <= 0)
            return false;
        done += n;
    }
    return true;
}

// A new file's name is only durable once its folder has been flushed too.
void syncFolderOf(const QString &path) {
    const int dir = ::open(QFile::encodeName(QFileInfo(path).absolutePath()).constData(), O_RDONLY | O_DIRECTORY);
    if (dir >= 0) {
        ::fsync(dir);
        ::close(dir);
    }
}

} // namespace

ResultJournal::~ResultJournal() { release(); }

void ResultJournal::release() {
    if (fd_ >= 0)
        ::close(fd_);
    fd_ = -1;
}

// The order of the columns is the file format: parseLine() reads them by index and tells older
// lines by their number of columns. Texts go through the escaping because a raw tab or line feed
// in one would split the line.
QByteArray ResultJournal::formatLine(const ResultRecord &r) {
    const QList<QByteArray> columns = {
        QByteArray::number(r.sequence),
        r.received.toUTC().toString(Qt::ISODateWithMs).toLatin1(),
        wire::EscapeIniValue(gbk::fromDisplay(r.peer)), // an address, or an imported file's path
        r.unreadable ? kUnreadable : kOk,
        wire::EscapeIniValue(r.number),
        wire::EscapeIniValue(r.name),
        wire::EscapeIniValue(r.className),
        QByteArray::number(r.secondsUsed),
        QByteArray::number(r.right),
        QByteArray::number(r.wrong),
        QByteArray::number(r.textCharacters),
        QByteArray::number(r.contestSeconds),
        r.raw.toHex(),
        wire::EscapeIniValue(gbk::fromDisplay(r.problem)),
        r.typeableCharacters >= 0 ? QByteArray::number(r.typeableCharacters) : QByteArray(), // empty: unknown
    };
    return columns.join('\t') + '\n';
}

std::optional<ResultRecord> ResultJournal::parseLine(const QByteArray &line) {
    const QList<QByteArray> c = line.split('\t');
    // Lines of 14 columns stay readable; their typeableCharacters keeps its default of -1,
    // unknown.
    if (c.size() != kColumns && c.size() != kColumnsBeforeTypeable)
        return std::nullopt;
    ResultRecord r;
    long long sequence = 0;
    if (!wire::ParseDecimal(c[0], &sequence) || sequence <= 0)
        return std::nullopt;
    r.sequence = static_cast<quint64>(sequence);
    r.received = QDateTime::fromString(QString::fromLatin1(c[1]), Qt::ISODateWithMs);
    if (!r.received.isValid() || (c[3] != kOk && c[3] != kUnreadable))
        return std::nullopt;
    r.peer = gbk::toDisplay(wire::UnescapeIniValue(c[2]));
    r.unreadable = c[3] == kUnreadable;
    r.number = wire::UnescapeIniValue(c[4]);
    r.name = wire::UnescapeIniValue(c[5]);
    r.className = wire::UnescapeIniValue(c[6]);
    removeNulBytes(r); // a line written before the rule reads as a new one would be written
    if (!readCount(c[7], &r.secondsUsed) || !readCount(c[8], &r.right) || !readCount(c[9], &r.wrong) ||
        !readCount(c[10], &r.textCharacters) || !readCount(c[11], &r.contestSeconds))
        return std::nullopt;
    r.raw = QByteArray::fromHex(c[12]);
    // fromHex() skips characters that are not hex digits, so damage shows only when the bytes are
    // turned back: "4g1a" reads as the bytes of "041a", which differs.
    if (r.raw.toHex() != c[12])
        return std::nullopt;
    r.problem = gbk::toDisplay(wire::UnescapeIniValue(c[13]));
    if (c.size() == kColumns && !c[14].isEmpty() && !readCount(c[14], &r.typeableCharacters))
        return std::nullopt;
    // Accuracy, speed and score have no columns, so they are worked out again from the counts.
    applyScoreRule(r);
    return r;
}

std::optional<ResultJournal::Contents> ResultJournal::load(QString *error) const {
    Contents contents;
    QFile file(path_);
    if (!file.exists())
        return contents;
    if (!file.open(QIODevice::ReadOnly)) {
        *error = QStringLiteral("无法读取成绩日志 %1：%2").arg(path_, file.errorString());
        return std::nullopt;
    }
    const QByteArray all = file.readAll();
    const QList<QByteArray> lines = all.split('\n');
    // A file that ends in a line feed splits into a last piece that is empty, so that piece has
    // content only when its line was cut short.
    for (qsizetype i = 0; i < lines.size(); ++i) {
        const QByteArray &line = lines[i];
        const bool torn = i == lines.size() - 1; // no line feed after it: never confirmed
        if (line.isEmpty())
            continue;
        if (line.startsWith('#')) { // the header, or a decision (a torn one never was)
            // Other comments and malformed decisions are passed over without adding to
            // damagedLines.
            if (const auto decision = torn ? std::nullopt : parseDecisionLine(line))
                contents.decisions.push_back(*decision);
            continue;
        }
        const std::optional<ResultRecord> record = torn ? std::nullopt : parseLine(line);
        if (record)
            contents.records.push_back(*record);
        else
            ++contents.damagedLines;
    }
    return contents;
}

ResultJournal::Opened ResultJournal::openForAppend(QString *error) {
    if (fd_ >= 0)
        return Opened::Yes;
    const QByteArray name = QFile::encodeName(path_);
    // Asked before open(), since O_CREAT would make the file exist either way; only a new name
    // needs its folder flushed.
    const bool existed = ::access(name.constData(), F_OK) == 0;
    // Read access serves the pread() of the last byte in appendBytes(). O_CLOEXEC keeps a program
    // started from this one from holding on to the descriptor, and with it the lock.
    fd_ = ::open(name.constData(), O_RDWR | O_APPEND | O_CREAT | O_CLOEXEC, 0644);
    if (fd_ < 0) {
        *error = systemError(QStringLiteral("无法打开成绩日志 %1").arg(path_));
        return Opened::Failed;
    }
    // Two writers would number their results alike; a file system without locks is let be.
    if (::flock(fd_, LOCK_EX | LOCK_NB) != 0 && errno == EWOULDBLOCK) {
        ::close(fd_);
        // Back to -1, or the next call would take the closed descriptor for an open, locked
        // journal.
        fd_ = -1;
        *error = QStringLiteral("成绩日志 %1 正被另一个程序（运行中的服务器或导入）使用").arg(path_);
        return Opened::InUse;
    }
    if (!existed)
        syncFolderOf(path_);
    return Opened::Yes;
}

bool ResultJournal::claim(QString *error) {
    QString reason;
    if (openForAppend(&reason) != Opened::InUse)
        return true;
    *error = reason;
    return false;
}

bool ResultJournal::append(const std::vector<ResultRecord> &records, QString *error) {
    // The batch is gathered first so that one fsync covers all its records.
    QByteArray lines;
    for (const ResultRecord &record : records)
        lines += formatLine(record);
    return appendBytes(lines, error);
}

bool ResultJournal::appendDecision(quint64 sequence, const ResultDecision &decision, QString *error) {
    return appendBytes(formatDecisionLine(sequence, decision), error);
}

bool ResultJournal::appendBytes(const QByteArray &lines, QString *error) {
    if (openForAppend(error) != Opened::Yes)
        return false;
    struct stat info {};
    if (::fstat(fd_, &info) != 0) {
        *error = systemError(QStringLiteral("成绩日志出错"));
        return false;
    }
    QByteArray bytes;
    if (info.st_size == 0) {
        bytes = kHeader;
    } else {
        // Starts as a line feed so that a failed pread() adds no extra one.
        char last = '\n';
        if (::pread(fd_, &last, 1, info.st_size - 1) == 1 && last != '\n')
            bytes = "\n"; // end a line torn by an earlier failure; load() skips it
    }
    bytes += lines;
    if (!writeAll(fd_, bytes) || ::fsync(fd_) != 0) {
        *error = systemError(QStringLiteral("写入成绩日志失败"));
        ::close(fd_);
        // Closing gives up the lock as well; the next append opens and locks the path anew.
        fd_ = -1;
        return false;
    }
    return true;
}

} // namespace tavrin::server
