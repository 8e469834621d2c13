/*
 * Drives a Roster by hand through connections, logins, state changes and departures, with no
 * network. addConnection() makes a row and returns its id; identify() gives it a number and
 * returns the id that holds from then on, which is the older row's when a contestant comes back.
 * The tests follow what rows must keep right through this: the duplicate flags, the progress and
 * hints across an absence, and the lock that covers the state.
 */
#include "roster.h"

#include <gtest/gtest.h>

using namespace tavrin::server;

namespace {

TEST(Roster, SameNumberTwiceIsKeptAndFlaggedOnBoth) {
    Roster roster;
    const int a = roster.addConnection("10.0.0.1");
    const int b = roster.addConnection("10.0.0.2");
    roster.identify(a, "1001", "Li", "3");
    EXPECT_FALSE(roster.find(a)->duplicateNumber);
    roster.identify(b, "1001", "Wang", "3");
    EXPECT_EQ(roster.rows().size(), 2u);
    EXPECT_TRUE(roster.find(a)->duplicateNumber);
    EXPECT_TRUE(roster.find(b)->duplicateNumber);
}

// The flags follow every way a row comes, changes its number or goes, not only a second login.
TEST(Roster, DuplicateFlagsFollowRowsComingChangingAndGoing) {
    Roster roster;
    // Reads the flags of all rows afresh, in row order, so each expectation also covers rows that
    // the last call did not name.
    const auto flags = [&] {
        std::vector<bool> shown;
        for (const RosterRow &row : roster.rows())
            shown.push_back(row.duplicateNumber);
        return shown;
    };
    const int a = roster.addConnection("10.0.0.1");
    const int b = roster.addConnection("10.0.0.2");
    const int c = roster.addConnection("10.0.0.3");
    roster.identify(a, "1001", "Li", "3");
    roster.identify(b, "1001", "Wang", "3");
    roster.identify(c, "1001", "Zhao", "3");
    EXPECT_EQ(flags(), (std::vector<bool>{true, true, true}));
    // Zhao leaves the group of three, and the two who remain still share 1001.
    roster.identify(c, "1002", "Zhao", "3"); // the same client again, with another number
    EXPECT_EQ(flags(), (std::vector<bool>{true, true, false}));
    // startOver() drops the rows that are away, so Wang has to be gone first. Li's flag must then
    // clear although no call named that row.
    roster.setGone(b);
    roster.startOver(); // Wang's row goes: Li is alone with 1001
    EXPECT_EQ(flags(), (std::vector<bool>{false, false}));
    roster.addImported("1002", "Qian", 7); // a row of its own beside Zhao's
    EXPECT_EQ(flags(), (std::vector<bool>{false, true, true}));
    std::vector<RosterRow> kept(2);
    kept[0].number = "1001";
    kept[0].name = "Sun";
    kept[1].number = "1003";
    kept[1].name = "Zhou";
    // The restored rows come in behind the three present ones. Sun shares 1001 with Li, whose flag
    // returns, while 1003 belongs to Zhou alone.
    roster.restore(kept);
    EXPECT_EQ(flags(), (std::vector<bool>{true, true, true, true, false}));
}

TEST(Roster, ReturningContestantTakesBackTheRow) {
    Roster roster;
    int removed = -1;
    QObject::connect(&roster, &Roster::rowRemoved, [&](int index) { removed = index; });
    const int first = roster.addConnection("10.0.0.1");
    roster.identify(first, "1001", "Li", "3");
    roster.setState(first, ClientState::Typing);
    roster.setResult(first, 4);
    roster.setGone(first);
    EXPECT_EQ(roster.find(first)->state, ClientState::Gone);

    const int again = roster.addConnection("10.0.0.9");
    // The second connection first had a row of its own. identify() finds Li's row, which is away,
    // gives it the new address and drops the newer row, so the caller must go on with the returned
    // id and not with the one in again.
    EXPECT_EQ(roster.identify(again, "1001", "Li", "3"), first);
    // The signal carries a position in rows(), not an id: the dropped row stood second.
    EXPECT_EQ(removed, 1);
    ASSERT_EQ(roster.rows().size(), 1u);
    const RosterRow &row = roster.rows()[0];
    EXPECT_TRUE(row.online);
    EXPECT_EQ(row.address, "10.0.0.9");
    EXPECT_EQ(row.state, ClientState::Typing); // it had the text: it does not start again
    EXPECT_EQ(row.resultSequence, 4u);
    EXPECT_FALSE(row.duplicateNumber);
}

TEST(Roster, AReturningRowKeepsItsProgressOnceTheTextWasAcceptedAndItsLockAndHints) {
    struct Case {
        ClientState before;
        bool locked, hints;
        ClientState shownAway, shownBack;
    };
    // Downloading falls back to Identified on return, while Ready and later states come back as
    // they were. A locked row shows Gone while away but keeps its lock, so it returns as Locked
    // with Typing underneath. Submitted is not covered by Gone at all.
    const Case cases[] = {
        {ClientState::Downloading, false, false, ClientState::Gone, ClientState::Identified},
        {ClientState::Ready, false, true, ClientState::Gone, ClientState::Ready},
        {ClientState::Typing, true, false, ClientState::Gone, ClientState::Locked},
        {ClientState::Typing, true, true, ClientState::Gone, ClientState::Locked},
        {ClientState::Submitted, false, false, ClientState::Submitted, ClientState::Submitted},
    };
    for (const Case &c : cases) {
        const std::string label = stateName(c.before).toStdString() + (c.locked ? " locked" : "") + (c.hints ? " hints" : "");
        Roster roster;
        const int first = roster.addConnection("10.0.0.1");
        roster.identify(first, "7", "Q", "3");
        roster.setState(first, c.before);
        roster.setLocked(first, c.locked);
        roster.setHints(first, c.hints);
        roster.setGone(first);
        EXPECT_EQ(roster.find(first)->state, c.shownAway) << label;
        EXPECT_EQ(roster.find(first)->locked, c.locked) << label;

        EXPECT_EQ(roster.identify(roster.addConnection("10.0.0.2"), "7", "Q", "3"), first) << label;
        // Looked up again after identify(), since rows have been added and removed since the last
        // lookup.
        const RosterRow &row = *roster.find(first);
        EXPECT_EQ(row.state, c.shownBack) << label;
        EXPECT_EQ(row.locked, c.locked) << label;
        EXPECT_EQ(row.hints, c.hints) << label;
        // Lifting the lock has to uncover the progress from before the absence, which shows that
        // the row kept both and not just the Locked it displayed.
        if (c.locked) {
            roster.setLocked(first, false);
            EXPECT_EQ(roster.find(first)->state, c.before) << label;
        }
    }
}

TEST(Roster, LockSitsOnTopOfTheStateUntilUnlocked) {
    Roster roster;
    const int id = roster.addConnection("10.0.0.1");
    roster.setState(id, ClientState::Ready);
    roster.setLocked(id, true);
    roster.setState(id, ClientState::Typing); // progress while locked is remembered
    EXPECT_EQ(roster.find(id)->state, ClientState::Locked);
    roster.setLocked(id, false);
    EXPECT_EQ(roster.find(id)->state, ClientState::Typing);
    // A second unlock must not bring back an older state, such as the Ready that was current when
    // the lock was set.
    roster.setLocked(id, false); // an unlock when not locked changes nothing
    EXPECT_EQ(roster.find(id)->state, ClientState::Typing);
}

TEST(Roster, ASubmissionEndsTheLock) {
    Roster roster;
    const int id = roster.addConnection("10.0.0.1");
    roster.setState(id, ClientState::Typing);
    roster.setLocked(id, true);
    // Typing would stay hidden under the lock, but Submitted replaces it and clears the flag, so
    // no unlock has to follow.
    roster.setState(id, ClientState::Submitted);
    EXPECT_EQ(roster.find(id)->state, ClientState::Submitted);
    EXPECT_FALSE(roster.find(id)->locked);
}

TEST(Roster, SubmittedStaysSubmittedWhenTheClientLeaves) {
    Roster roster;
    const int id = roster.addConnection("10.0.0.1");
    roster.setState(id, ClientState::Submitted);
    // Presence and state are kept apart: leaving clears online, but the row goes on showing that
    // the work was handed in.
    roster.setGone(id);
    EXPECT_EQ(roster.find(id)->state, ClientState::Submitted);
    EXPECT_FALSE(roster.find(id)->online);
}

} // namespace
