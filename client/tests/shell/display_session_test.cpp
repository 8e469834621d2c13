/*
 * Checks that a display session switches the screen to 800 x 600 on begin() and puts the saved
 * mode back on restore() or on destruction. The screens are scripted lists of modes that count
 * their switches, so no real display changes. Each screen is declared before its session, which
 * refers to it until the end.
 */
#include "display_session.h"

#include <gtest/gtest.h>

namespace tavrin {
namespace {

const DisplayMode kWide{1024, 768, 75};
const DisplayMode kContest60{800, 600, 60};
const DisplayMode kContest75{800, 600, 75};

TEST(DisplaySession, SwitchesTo800x600KeepingTheRateAndRestoresAll) {
    // Both 60 and 75 Hz are offered at 800 x 600; 75 must win because the screen started at 75.
    ScriptedDisplayModes screen(kWide, {kWide, {1024, 768, 60}, kContest60, kContest75});
    {
        DisplaySession session(screen);
        session.begin();
        EXPECT_EQ(session.saved(), kWide);
        EXPECT_EQ(screen.current(), kContest75);
        session.restore();
        EXPECT_EQ(screen.current(), kWide);
        session.restore(); // twice is harmless
    }
    EXPECT_EQ(screen.current(), kWide);
}

TEST(DisplaySession, RestoresWhenItEndsWithoutBeingAsked) {
    ScriptedDisplayModes screen({1280, 1024, 60}, {{1280, 1024, 60}, kContest60});
    {
        DisplaySession session(screen);
        session.begin();
        // Only 60 Hz is offered here. Nobody calls restore(), so the end of the block has to do
        // it.
        EXPECT_EQ(screen.current(), kContest60);
    }
    EXPECT_EQ(screen.current(), (DisplayMode{1280, 1024, 60}));
}

TEST(DisplaySession, ChangesNothingOnAnAlready800WideScreen) {
    ScriptedDisplayModes screen(kContest75, {kWide, kContest60, kContest75});
    DisplaySession session(screen);
    session.begin();
    session.restore();
    EXPECT_EQ(screen.switches(), 0);
}

TEST(DisplaySession, RefusedModeOrNoScreenLeaveEverythingAsItWas) {
    ScriptedDisplayModes refusing(kWide, {kWide}); // offers no 800 x 600
    DisplaySession session(refusing);
    session.begin();
    session.restore();
    EXPECT_EQ(refusing.current(), kWide);
    EXPECT_EQ(refusing.switches(), 0);

    struct NoScreen : DisplayModes {
        std::optional<DisplayMode> current() override { return std::nullopt; }
        // The comma records a test failure and then returns false, so any attempt to set a mode
        // without a screen shows up.
        bool setScreenSize(int, int) override { return ADD_FAILURE(), false; }
        bool setRefreshRate(int) override { return ADD_FAILURE(), false; }
    } none;
    DisplaySession headless(none);
    headless.begin();
    headless.restore();
    EXPECT_FALSE(headless.saved());
}

} // namespace
} // namespace tavrin
