/*
 * Stores the mode in begin() before switching, so restore() has something to compare with; without
 * a screen both leave everything alone.
 */
#include "display_session.h"

namespace tavrin {

void DisplaySession::begin() {
    saved_ = modes_.current();
    if (!saved_ || saved_->width == kContestWidth)
        return;
    // The rate belongs to the size then in force, so the size changes first.
    if (modes_.setScreenSize(kContestWidth, kContestHeight))
        modes_.setRefreshRate(saved_->refreshRate);
}

void DisplaySession::restore() {
    if (!saved_)
        return;
    const std::optional<DisplayMode> now = modes_.current();
    if (now && (now->width != saved_->width || now->height != saved_->height)) {
        modes_.setScreenSize(saved_->width, saved_->height);
        modes_.setRefreshRate(saved_->refreshRate);
    }
}

} // namespace tavrin
