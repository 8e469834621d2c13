/*
 * Saves a contest's settings and roster as ini sections and rebuilds them from there. The settings
 * go into one section, each identified roster row into its own numbered section, and a separate
 * count tells the reader how many of these to expect. Reading goes through one Reader that
 * remembers the first bad value and lets the code carry on with fallbacks; the contest is handed
 * out only if nothing was noted. Keys and words written here must match those read below.
 */
#include "kept_contest.h"

#include "client_ini.h"
#include "gbk.h"
#include "read_count.h"

#include <QFile>

namespace tavrin::server {
namespace {

const QByteArray kContest("Contest");
const QByteArray kRoster("Roster");
constexpr int kLongestContest = 86400; // as the command line allows

// Progress as a word, so that the file reads without the enum at hand.
const std::pair<ClientState, const char *> kProgressWords[] = {
    {ClientState::Connected, "connected"}, {ClientState::Identified, "identified"},
    {ClientState::Downloading, "downloading"}, {ClientState::Ready, "ready"},
    {ClientState::Typing, "typing"}, {ClientState::Submitted, "submitted"},
};

// A state missing from the table is written as "connected", the least progress, so a new state
// needs its own entry to survive a restart.
QByteArray progressWord(ClientState state) {
    for (const auto &[s, word] : kProgressWords)
        if (s == state)
            return word;
    return "connected";
}

// Matches the exact spelling only. Unlike progressWord it has no fallback, so the caller can tell
// an unknown word from a real "connected".
std::optional<ClientState> progressFromWord(const QByteArray &word) {
    for (const auto &[s, w] : kProgressWords)
        if (word == w)
            return s;
    return std::nullopt;
}

// Sections count from 1 while indexes count from 0: index 0 gives "Row1". Writer and reader both
// build the name here, which keeps them in step.
QByteArray rowSection(size_t index) { return "Row" + QByteArray::number(qulonglong(index + 1)); }

QByteArray flag(bool on) { return on ? "1" : "0"; }

// Reads the values of one file; the first value that does not read names itself in `problem`.
class Reader {
public:
    explicit Reader(const wire::IniFile &ini) : ini_(ini) {}

    // A missing key is a failure, but a key with an empty value is not. The empty result for a
    // missing key lets the caller go on without a check of its own.
    QByteArray text(const QByteArray &section, const QByteArray &key) {
        const auto value = ini_.value(section, key);
        if (!value)
            fail(section, key);
        return value.value_or(QByteArray());
    }
    // The value returned after a failure is not fit for use; callers rely on `problem` to discard
    // it in the end.
    int count(const QByteArray &section, const QByteArray &key, int maximum) {
        int value = 0;
        if (!readCount(text(section, key), &value) || value > maximum)
            fail(section, key);
        return value;
    }
    bool flag(const QByteArray &section, const QByteArray &key) {
        const QByteArray value = text(section, key);
        if (value != "0" && value != "1")
            fail(section, key);
        return value == "1";
    }
    // Later failures often follow from the first, so only the first is kept. That also makes it
    // harmless to report the same key twice, as text() and then count() do for a missing number.
    void fail(const QByteArray &section, const QByteArray &key) {
        if (problem.isEmpty())
            problem = QStringLiteral("[%1] %2").arg(QString::fromLatin1(section), QString::fromLatin1(key));
    }
    QString problem;

private:
    // Held by reference: the ini file must outlive the reader.
    const wire::IniFile &ini_;
};

std::optional<Edition> editionFromWord(const QByteArray &word) {
    if (word == "english")
        return Edition::English;
    if (word == "chinese")
        return Edition::Chinese;
    return std::nullopt;
}

} // namespace

QString keptContestPath(const QString &journalPath) { return journalPath + QStringLiteral(".contest"); }

bool writeKeptContest(const QString &path, const KeptContest &contest, QString *error) {
    const ContestSettings &s = contest.settings;
    wire::IniFile ini;
    // Written in UTC with milliseconds; the same format reads it back as UTC, whatever the local
    // time zone is by then.
    ini.setValue(kContest, "Started", contest.started.toUTC().toString(Qt::ISODateWithMs).toLatin1());
    ini.setValue(kContest, "Edition", s.edition == Edition::Chinese ? "chinese" : "english");
    ini.setValue(kContest, "Seconds", QByteArray::number(s.contestSeconds));
    ini.setValue(kContest, "InputMethod", s.inputMethod);
    ini.setValue(kContest, "Counting", countingResultKey(s.counting).toLatin1());
    ini.setValue(kContest, "TextSource", gbk::fromDisplay(s.textSource));
    ini.setValue(kContest, "Text", s.text);
    // Counts the rows written, not those looked at, so section numbers have no gaps. With three
    // rows of which the second has no number, the sections are Row1 and Row2, and Rows becomes 2.
    size_t kept = 0;
    for (const RosterRow &row : contest.roster) {
        if (row.number.isEmpty())
            continue; // a connection that never identified: nobody to come back
        const QByteArray section = rowSection(kept++);
        ini.setValue(section, "Number", row.number);
        ini.setValue(section, "Name", row.name);
        ini.setValue(section, "Class", row.className);
        ini.setValue(section, "Address", row.address.toLatin1());
        ini.setValue(section, "Progress", progressWord(row.progress));
        ini.setValue(section, "Locked", flag(row.locked));
        ini.setValue(section, "Hints", flag(row.hints));
        // An empty value stands for "no result yet"; the key is still written, because the reader
        // treats a missing one as damage.
        ini.setValue(section, "Result", row.resultSequence ? QByteArray::number(*row.resultSequence) : QByteArray());
    }
    ini.setValue(kRoster, "Rows", QByteArray::number(qulonglong(kept)));
    if (!ini.save(path)) {
        *error = QStringLiteral("无法保存比赛记录 %1").arg(path);
        return false;
    }
    return true;
}

std::optional<KeptContest> readKeptContest(const QString &path, QString *error) {
    // Cleared first so that nullopt with an empty error can mean only that the file does not
    // exist.
    error->clear();
    if (!QFile::exists(path))
        return std::nullopt;
    wire::IniFile ini;
    if (!ini.load(path)) {
        *error = QStringLiteral("无法读取比赛记录 %1").arg(path);
        return std::nullopt;
    }
    Reader read(ini);
    KeptContest contest;
    ContestSettings &s = contest.settings;
    contest.started = QDateTime::fromString(QString::fromLatin1(read.text(kContest, "Started")), Qt::ISODateWithMs);
    if (!contest.started.isValid())
        read.fail(kContest, "Started");
    const auto edition = editionFromWord(read.text(kContest, "Edition"));
    if (!edition)
        read.fail(kContest, "Edition");
    // The fallback only keeps the code going; the failure noted above already ensures that this
    // contest is not returned.
    s.edition = edition.value_or(Edition::English);
    s.contestSeconds = read.count(kContest, "Seconds", kLongestContest);
    // count() accepts 0, so the lower bound is tested here: 1 to 86400 seconds pass.
    if (s.contestSeconds < 1)
        read.fail(kContest, "Seconds");
    s.inputMethod = read.text(kContest, "InputMethod");
    const auto counting = countingResultFromKey(QString::fromLatin1(read.text(kContest, "Counting")));
    if (!counting)
        read.fail(kContest, "Counting");
    s.counting = counting.value_or(CountingResult::First);
    s.textSource = gbk::toDisplay(read.text(kContest, "TextSource"));
    QString textProblem;
    // The edition has to be read before this, since it decides which text is accepted. The
    // settings take the text that the check returns, not the raw value.
    const auto text = checkContestText(read.text(kContest, "Text"), &textProblem, s.edition);
    if (text)
        s.text = *text;
    else
        read.fail(kContest, "Text");
    const int rows = read.count(kRoster, "Rows", 1000000);
    // Stops at the first problem, so a damaged setting means no row is read, and a Rows value
    // larger than the sections present ends at the first missing one.
    for (int i = 0; i < rows && read.problem.isEmpty(); ++i) {
        const QByteArray section = rowSection(i);
        RosterRow row;
        row.number = read.text(section, "Number");
        row.name = read.text(section, "Name");
        row.className = read.text(section, "Class");
        row.address = QString::fromLatin1(read.text(section, "Address"));
        const auto progress = progressFromWord(read.text(section, "Progress"));
        if (!progress)
            read.fail(section, "Progress");
        row.progress = progress.value_or(ClientState::Connected);
        row.locked = read.flag(section, "Locked");
        row.hints = read.flag(section, "Hints");
        // Empty leaves resultSequence unset; anything else must be a number from 1 up.
        if (const QByteArray result = read.text(section, "Result"); !result.isEmpty()) {
            int sequence = 0;
            if (!readCount(result, &sequence) || sequence < 1)
                read.fail(section, "Result");
            row.resultSequence = quint64(sequence);
        }
        contest.roster.push_back(std::move(row));
    }
    // The single point where noted failures count: one bad value rejects the whole file, never
    // just its row. The reason from the text check is added when there is one.
    if (!read.problem.isEmpty()) {
        *error = QStringLiteral("比赛记录 %1 已损坏（%2%3）")
                     .arg(path, read.problem, textProblem.isEmpty() ? QString() : QStringLiteral("：") + textProblem);
        return std::nullopt;
    }
    return contest;
}

} // namespace tavrin::server
