/*
 * Keeps timing and login notes for each roster row, in a hash keyed by row id. Events store facts
 * such as a start time or the locked milliseconds, and the queries work out seconds from them and
 * the clock on demand, so nothing has to tick. A time of -1 means it has not happened. Notes about
 * the current connection are cleared when it closes or a new one is identified, while start,
 * locked time and contest length outlive it.
 */
#include "row_watch.h"

#include <QElapsedTimer>

#include <algorithm>

namespace tavrin::server {

QString loginFailureName(LoginFailure failure) {
    switch (failure) {
    case LoginFailure::None: return {};
    case LoginFailure::VersionRefused: return QStringLiteral("客户端版本不符");
    case LoginFailure::NameRefused: return QStringLiteral("登录信息被拒绝");
    case LoginFailure::TextRefused: return QStringLiteral("客户端拒收文本");
    case LoginFailure::Dropped: return QStringLiteral("登录中断开");
    }
    return {};
}

RowWatch::RowWatch(Clock clock) : clock_(std::move(clock)) {
    if (!clock_) {
        QElapsedTimer monotonic;
        monotonic.start();
        // The lambda holds its own copy of the started timer, so the default clock counts
        // milliseconds from this construction.
        clock_ = [monotonic] { return monotonic.elapsed(); };
    }
}

void RowWatch::refused(int rowId, LoginFailure why) { rows_[rowId].failure = why; }

// Start time, locked time and contest length are left alone, so a contestant who comes back goes
// on with the same clock.
void RowWatch::identified(int rowId) {
    Row &row = rows_[rowId];
    row.failure = LoginFailure::None;
    row.textCheckedNow = false;
    row.hintsAnswered = false;
}

void RowWatch::settingsSent(int rowId, int contestSeconds) { rows_[rowId].contestSeconds = contestSeconds; }

void RowWatch::textChecked(int rowId) { rows_[rowId].textCheckedNow = true; }

void RowWatch::started(int rowId) {
    Row &row = rows_[rowId];
    row.textCheckedNow = false;
    if (row.startedAt >= 0)
        return; // a client runs one contest; a repeated notice does not restart its clock
    row.startedAt = clock_();
    if (firstStart_ < 0)
        firstStart_ = row.startedAt;
}

void RowWatch::locked(int rowId, bool on) {
    Row &row = rows_[rowId];
    const qint64 now = clock_();
    // Repeated notices change nothing: a second lock keeps the first moment, and an unlock without
    // a lock adds no time. Locked at 10000 and unlocked at 25000 adds 15000 ms.
    if (on && row.lockedSince < 0) {
        row.lockedSince = now;
    } else if (!on && row.lockedSince >= 0) {
        row.lockedMs += now - row.lockedSince;
        row.lockedSince = -1;
    }
}

void RowWatch::hintsAcknowledged(int rowId) { rows_[rowId].hintsAnswered = true; }

bool RowWatch::hintsAnswered(int rowId) const { return rows_.value(rowId).hintsAnswered; }

void RowWatch::closed(int rowId, const RosterRow &roster) {
    locked(rowId, false); // a client that loses its connection ends its lock, and its clock runs on
    Row &row = rows_[rowId];
    // A reason already noted by refused() is kept; a cause is inferred only when there is none.
    if (row.failure == LoginFailure::None && !roster.textAccepted())
        row.failure = LoginFailure::Dropped;
    else if (row.failure == LoginFailure::None && row.textCheckedNow && roster.progress == ClientState::Ready)
        row.failure = LoginFailure::TextRefused; // it left right after checking the text, never started
    row.textCheckedNow = false;
    row.hintsAnswered = false;
}

void RowWatch::forget(int rowId) { rows_.remove(rowId); }

void RowWatch::newContest(const Roster &roster) {
    firstStart_ = -1;
    // Erasing returns the next entry, so the iterator is advanced only when the row stays.
    for (auto it = rows_.begin(); it != rows_.end();)
        it = roster.find(it.key()) ? std::next(it) : rows_.erase(it);
}

// value() gives a default Row for an unknown id and, unlike operator[], adds no entry.
LoginFailure RowWatch::loginFailure(int rowId) const { return rows_.value(rowId).failure; }

// Finished locks plus the one still running, so the row's clock stands still during a lock instead
// of jumping back at its end.
qint64 RowWatch::lockedMs(const Row &row, qint64 now) const {
    return row.lockedMs + (row.lockedSince >= 0 ? now - row.lockedSince : 0);
}

std::optional<int> RowWatch::elapsedSeconds(int rowId) const {
    const auto it = rows_.constFind(rowId);
    if (it == rows_.cend() || it->startedAt < 0)
        return std::nullopt;
    // One reading serves both terms. Started at 1000, locked for 15000 ms in between, now 61000:
    // 45000 ms remain, so 45 seconds.
    const qint64 now = clock_();
    return static_cast<int>(std::max<qint64>(0, now - it->startedAt - lockedMs(*it, now)) / 1000);
}

std::optional<int> RowWatch::remainingSeconds(int rowId) const {
    const std::optional<int> elapsed = elapsedSeconds(rowId);
    const int length = rows_.value(rowId).contestSeconds;
    if (!elapsed || length <= 0) // a contest without a length has no end on the clock
        return std::nullopt;
    return std::max(0, length - *elapsed);
}

// Locks do not stop this clock; it runs on from the first start whatever single rows do.
std::optional<int> RowWatch::contestElapsedSeconds() const {
    if (firstStart_ < 0)
        return std::nullopt;
    return static_cast<int>((clock_() - firstStart_) / 1000);
}

std::optional<int> RowWatch::contestRemainingSeconds(int contestSeconds) const {
    const std::optional<int> elapsed = contestElapsedSeconds();
    if (!elapsed || contestSeconds <= 0)
        return std::nullopt;
    return std::max(0, contestSeconds - *elapsed);
}

// 3725 seconds give 3725 / 3600 = 1, 62 % 60 = 2 and 3725 % 60 = 5, so "1:02:05"; 65 gives "1:05".
QString clockText(int seconds) {
    const QChar zero = QLatin1Char('0');
    if (seconds >= 3600)
        return QStringLiteral("%1:%2:%3").arg(seconds / 3600).arg(seconds / 60 % 60, 2, 10, zero).arg(seconds % 60, 2, 10, zero);
    return QStringLiteral("%1:%2").arg(seconds / 60).arg(seconds % 60, 2, 10, zero);
}

} // namespace tavrin::server
