/*
 * Answers display mode requests from the list in offered_ alone, without touching a real screen.
 * An accepted request becomes the current mode in mode_ and adds one to switches_.
 */
#include "display_mode.h"

namespace tavrin {

bool ScriptedDisplayModes::offers(int width, int height, int rate) const {
    for (const DisplayMode &m : offered_)
        if (m.width == width && m.height == height && (rate < 0 || m.refreshRate == rate))
            return true;
    return false;
}

bool ScriptedDisplayModes::setScreenSize(int width, int height) {
    for (const DisplayMode &m : offered_) {
        if (m.width == width && m.height == height) {
            ++switches_;
            // Like the real facility: the rate stays when the new size offers it.
            mode_ = offers(width, height, mode_.refreshRate) ? DisplayMode{width, height, mode_.refreshRate} : m;
            return true;
        }
    }
    return false;
}

bool ScriptedDisplayModes::setRefreshRate(int rate) {
    if (!offers(mode_.width, mode_.height, rate))
        return false;
    // Counted even when the rate is already the current one; a refused request leaves count and
    // mode alone.
    ++switches_;
    mode_.refreshRate = rate;
    return true;
}

} // namespace tavrin
