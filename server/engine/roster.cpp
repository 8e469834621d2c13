/*
 * Keeps the console's list of clients as a vector of rows in id order, beside a hash that counts
 * how many rows hold each number. The setters go through change(), which finds the row, applies an
 * edit, works out the shown state again and emits rowChanged. A login either fills in the
 * connection's own row or hands the connection to an earlier row that is away. Signals carry an
 * index, not an id, and go out after the vector has changed, so an index holds only until the next
 * removal.
 */
#include "roster.h"

#include <algorithm>

namespace tavrin::server {

QString stateName(ClientState state) {
    switch (state) {
    case ClientState::Connected: return QStringLiteral("已连接");
    case ClientState::Identified: return QStringLiteral("已登录");
    case ClientState::Downloading: return QStringLiteral("下载文本");
    case ClientState::Ready: return QStringLiteral("就绪");
    case ClientState::Typing: return QStringLiteral("比赛中");
    case ClientState::Submitted: return QStringLiteral("已交卷");
    case ClientState::Locked: return QStringLiteral("已锁定");
    case ClientState::Gone: return QStringLiteral("已断开");
    }
    return {};
}

namespace {

// A submitted row still shows as submitted while its client is away; other away rows show as gone,
// even if locked. For an online row the lock covers the progress: Typing with the lock set shows
// Locked, and Typing again once it is cleared.
ClientState shownState(const RosterRow &row) {
    if (!row.online)
        return row.progress == ClientState::Submitted ? ClientState::Submitted : ClientState::Gone;
    return row.locked ? ClientState::Locked : row.progress;
}

} // namespace

bool RosterRow::textAccepted() const {
    return progress == ClientState::Ready || progress == ClientState::Typing || progress == ClientState::Submitted;
}

qsizetype Roster::indexOf(int id) const {
    // Rows are appended with ever larger ids and only ever removed: they stay in id order.
    const auto at = std::lower_bound(rows_.begin(), rows_.end(), id,
                                     [](const RosterRow &row, int wanted) { return row.id < wanted; });
    // lower_bound stops at the first id that is not smaller, which may be another row's: with ids
    // 1, 3 and 4, a search for 2 stops at 3. Hence the comparison before the index is returned.
    return at != rows_.end() && at->id == id ? static_cast<qsizetype>(at - rows_.begin()) : -1;
}

int Roster::onlineCount() const {
    return static_cast<int>(std::count_if(rows_.begin(), rows_.end(), [](const RosterRow &row) { return row.online; }));
}

// The pointer leads into the vector, so adding or removing a row can leave it dangling. It is null
// when no row has the id.
const RosterRow *Roster::find(int id) const {
    const qsizetype i = indexOf(id);
    return i < 0 ? nullptr : &rows_[i];
}

void Roster::emitChanged(qsizetype index) {
    // Worked out before the signal, so that a slot reading the row finds the state that belongs to
    // the new values.
    rows_[index].state = shownState(rows_[index]);
    emit rowChanged(static_cast<int>(index));
}

// An unknown id is ignored without a signal. An edit that changes the number must be followed by
// countClaim for the old and the new one, as in identify, or claims_ no longer matches the rows.
template <typename Change> void Roster::change(int id, Change apply) {
    const qsizetype i = indexOf(id);
    if (i < 0)
        return;
    apply(rows_[i]);
    emitChanged(i);
}

int Roster::append(RosterRow row) {
    row.id = nextId_++;   // ever larger at the end: indexOf relies on it
    rows_.push_back(std::move(row));
    const auto index = static_cast<qsizetype>(rows_.size() - 1);
    // Announced before the claim is counted, because counting can already emit rowChanged for this
    // index.
    emit rowInserted(static_cast<int>(index));
    countClaim(rows_[index].number, +1);
    // Needed from the third holder of a number on, since countClaim flags rows again only when the
    // count rises to 2. It also corrects a flag that a restored row brought along.
    flagDuplicate(index);
    return rows_[index].id;
}

int Roster::addConnection(const QString &address) {
    RosterRow row;
    row.address = address;
    return append(std::move(row));
}

int Roster::identify(int id, const QByteArray &number, const QByteArray &name, const QByteArray &className) {
    const qsizetype current = indexOf(id);
    if (current < 0)
        return id;
    // No row claims the number (the usual first login): no earlier row to take back. Empty
    // numbers are not counted as claims.
    const bool mayReturn = number.isEmpty() || isClaimed(number);
    for (size_t i = 0; mayReturn && i < rows_.size(); ++i) {
        RosterRow &earlier = rows_[i];
        // The row must be away and match in both number and name. If several do, the one with the
        // lowest id is taken.
        if (earlier.id == id || earlier.online || earlier.number != number || earlier.name != name)
            continue;
        earlier.online = true;
        earlier.address = rows_[current].address;
        earlier.className = className;
        if (!earlier.textAccepted())
            earlier.progress = ClientState::Identified;
        earlier.command.clear();
        // The erase below moves the rows behind it, so `earlier` may then refer to a different
        // row. The id survives the move and is looked up again for the signal.
        const int kept = earlier.id;
        const QByteArray dropped = rows_[current].number;
        rows_.erase(rows_.begin() + current);
        emit rowRemoved(static_cast<int>(current));
        emitChanged(indexOf(kept));
        // Counted after the erase, so that a fresh round of flagging meets only rows that remain.
        countClaim(dropped, -1);
        return kept;
    }
    const QByteArray before = rows_[current].number;
    change(id, [&](RosterRow &row) {
        row.number = number;
        row.name = name;
        row.className = className;
        row.progress = ClientState::Identified;
    });
    countClaim(before, -1);
    countClaim(number, +1);
    // countClaim may have passed this row by: it could be the third holder of its new number, or
    // have left a shared number for a unique one and still carry the old flag.
    flagDuplicate(current);
    return id;
}

void Roster::countClaim(const QByteArray &number, int delta) {
    if (number.isEmpty())
        return;
    // A missing key counts as 0. A count that falls to 0 is removed rather than stored, because
    // isClaimed only asks whether the key exists.
    const int count = claims_.value(number) + delta;
    if (count > 0)
        claims_.insert(number, count);
    else
        claims_.remove(number);
    if ((delta > 0 && count == 2) || (delta < 0 && count == 1)) {
        for (size_t i = 0; i < rows_.size(); ++i)
            if (rows_[i].number == number)
                flagDuplicate(static_cast<qsizetype>(i));
    }
}

void Roster::flagDuplicate(qsizetype index) {
    RosterRow &row = rows_[index];
    const bool duplicate = !row.number.isEmpty() && claims_.value(row.number) > 1;
    if (row.duplicateNumber != duplicate) {
        row.duplicateNumber = duplicate;
        emit rowChanged(static_cast<int>(index));
    }
}

void Roster::setState(int id, ClientState state) {
    change(id, [&](RosterRow &row) {
        row.progress = state;
        if (state == ClientState::Submitted)
            row.locked = false;
    });
}

void Roster::setLocked(int id, bool locked) {
    change(id, [&](RosterRow &row) { row.locked = locked; });
}

void Roster::setHints(int id, bool on) {
    change(id, [&](RosterRow &row) { row.hints = on; });
}

void Roster::setCommand(int id, const QString &command) {
    change(id, [&](RosterRow &row) {
        row.command = command;
        row.commandAcknowledged = false;
    });
}

void Roster::acknowledge(int id) {
    change(id, [&](RosterRow &row) { row.commandAcknowledged = true; });
}

void Roster::setResult(int id, quint64 sequence) {
    change(id, [&](RosterRow &row) { row.resultSequence = sequence; });
}

void Roster::setGone(int id) {
    change(id, [&](RosterRow &row) { row.online = false; });
}

void Roster::addImported(const QByteArray &number, const QByteArray &name, quint64 sequence) {
    // Ids start at 1, so 0 can stand for no match. The loop does not stop early: of several
    // matching rows the last one, with the highest id, receives the result.
    int id = 0;
    for (const RosterRow &row : rows_)
        if (!row.online && row.number == number && row.name == name)
            id = row.id;
    if (id == 0) {
        RosterRow row;
        row.number = number;
        row.name = name;
        row.online = false;
        id = append(std::move(row));
    }
    change(id, [&](RosterRow &row) {
        row.progress = ClientState::Submitted;
        row.resultSequence = sequence;
    });
}

void Roster::restore(std::vector<RosterRow> rows) {
    for (RosterRow &row : rows) {
        row.online = false;
        row.command.clear();
        row.commandAcknowledged = false;
        // append does not work out the shown state, so it is set here, after online has been
        // cleared.
        row.state = shownState(row);
        append(std::move(row));
    }
}

void Roster::startOver() {
    // Runs from the back, so that an erase moves only rows already visited.
    for (qsizetype i = static_cast<qsizetype>(rows_.size()); i-- > 0;) {
        if (rows_[i].online)
            continue;
        const QByteArray dropped = rows_[i].number;
        rows_.erase(rows_.begin() + i);
        emit rowRemoved(static_cast<int>(i));
        countClaim(dropped, -1);
    }
    for (size_t i = 0; i < rows_.size(); ++i) {
        rows_[i].resultSequence.reset();
        emitChanged(static_cast<qsizetype>(i));
    }
}

void Roster::refreshAll() {
    for (size_t i = 0; i < rows_.size(); ++i)
        emit rowChanged(static_cast<int>(i));
}

} // namespace tavrin::server
