// What the engine keeps for the console's live view, from real exchanges on loopback: each row's
// start, why a login failed, and hints that a returning client has not answered yet.
#include "engine_fixture.h"

#include "gbk.h"

using namespace tavrin::server;

namespace {

// The row of a connection that never identified, found by being the only such row.
const RosterRow *namelessRow(const Roster &roster) {
    for (const RosterRow &r : roster.rows())
        if (r.number.isEmpty())
            return &r;
    return nullptr;
}

TEST_F(EngineFixture, EachRowsClockStartsWithItsStartNotice) {
    startServer(sampleContestText(), 300);
    EXPECT_FALSE(engine_->watch().contestElapsedSeconds());
    readyClient("1001", "Li");
    const int id = row("1001")->id;
    EXPECT_FALSE(engine_->watch().elapsedSeconds(id));
    ASSERT_TRUE(waitFor([&] { return row("1001")->state == ClientState::Typing; }));
    ASSERT_TRUE(engine_->watch().elapsedSeconds(id).has_value());
    EXPECT_LE(*engine_->watch().remainingSeconds(id), 300);
    EXPECT_TRUE(engine_->watch().contestElapsedSeconds().has_value());
    EXPECT_EQ(engine_->watch().loginFailure(id), LoginFailure::None);
}

TEST_F(EngineFixture, AFailedLoginKeepsItsReasonOnTheRow) {
    startServer();
    {
        RawControl oldVersion(engine_->controlPort());
        oldVersion.send(wire::VersionCheck, "6.2.9");
        ASSERT_EQ(oldVersion.next(), wire::BuildFrame(wire::VersionCheck, "0"));
    }
    ASSERT_TRUE(waitFor([&] { return namelessRow(engine_->roster()) && !namelessRow(engine_->roster())->online; }));
    EXPECT_EQ(engine_->watch().loginFailure(namelessRow(engine_->roster())->id), LoginFailure::VersionRefused);

    // Left after the text's length: the client refused the text.
    {
        RawControl refuses(engine_->controlPort());
        ASSERT_TRUE(refuses.identify("1002", "Wang"));
        refuses.send(wire::EchoCount, "0");
        ASSERT_EQ(wire::FrameCommand(refuses.next()), wire::TextComplete);
        refuses.send(wire::TextCheck, "127.0.0.1");
        ASSERT_EQ(wire::FrameCommand(refuses.next()), wire::TextCheck);
    }
    ASSERT_TRUE(waitFor([&] { return !row("1002")->online; }));
    EXPECT_EQ(engine_->watch().loginFailure(row("1002")->id), LoginFailure::TextRefused);

    // Left while logging in.
    {
        RawControl drops(engine_->controlPort());
        ASSERT_TRUE(drops.identify("1003", "Zhao"));
    }
    ASSERT_TRUE(waitFor([&] { return !row("1003")->online; }));
    EXPECT_EQ(engine_->watch().loginFailure(row("1003")->id), LoginFailure::Dropped);

    // The same contestant logs in properly: the failure is over.
    readyClient("1003", "Zhao");
    EXPECT_EQ(engine_->watch().loginFailure(row("1003")->id), LoginFailure::None);
}

TEST_F(EngineFixture, AReturningClientsHintsAreUnansweredUntilItAcknowledgesThem) {
    startServer();
    Client *first = readyClient("1001", "Li");
    const int id = row("1001")->id;
    engine_->sendCommand(TeacherCommand::HintsOn, {id});
    ASSERT_TRUE(waitFor([&] { return row("1001")->hints; }));
    EXPECT_TRUE(engine_->watch().hintsAnswered(id));
    first->disconnectFromServer();
    ASSERT_TRUE(waitFor([&] { return !row("1001")->online; }));

    RawControl back(engine_->controlPort());
    ASSERT_TRUE(back.identify("1001", "Li"));
    EXPECT_EQ(back.next(), wire::BuildFrame(wire::HintOn, {}));
    EXPECT_TRUE(row("1001")->hints);                  // kept, and sent again
    EXPECT_FALSE(engine_->watch().hintsAnswered(id)); // but the client has none yet
    back.send(wire::HintOn, "1001");
    ASSERT_TRUE(waitFor([&] { return engine_->watch().hintsAnswered(id); }));
}

} // namespace
