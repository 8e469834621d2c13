#pragma once
// Remembers the display mode at start, switches to 800 x 600 for the contest and restores the
// remembered width, height and refresh rate at the end, whichever way the program ends.
#include "display_mode.h"

namespace tavrin {

class DisplaySession {
public:
    static constexpr int kContestWidth = 800;
    static constexpr int kContestHeight = 600;

    explicit DisplaySession(DisplayModes &modes) : modes_(modes) {}
    ~DisplaySession() { restore(); }
    DisplaySession(const DisplaySession &) = delete;
    DisplaySession &operator=(const DisplaySession &) = delete;

    // Remembers the mode and, unless the screen is 800 pixels wide already, switches.
    void begin();
    // Gives the remembered mode back if the screen differs from it. Safe to call twice.
    void restore();

    // The remembered mode (SavedScreenWidth, SavedScreenHeight, SavedRefreshRate).
    const std::optional<DisplayMode> &saved() const { return saved_; }

private:
    DisplayModes &modes_;
    std::optional<DisplayMode> saved_;
};

} // namespace tavrin
