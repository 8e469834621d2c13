#pragma once
// The display mode the client runs in. The client switches the screen to 800 x 600 for the
// contest and gives the previous width, height and refresh rate back at the end.
#include <memory>
#include <optional>
#include <vector>

namespace tavrin {

struct DisplayMode {
    int width = 0;
    int height = 0;
    int refreshRate = 0; // Hz; 0 when unknown
    bool operator==(const DisplayMode &o) const {
        return width == o.width && height == o.height && refreshRate == o.refreshRate;
    }
};

// The platform's display-mode facility.
class DisplayModes {
public:
    virtual ~DisplayModes() = default;
    // The current mode of the primary screen; nullopt when there is no screen to switch.
    virtual std::optional<DisplayMode> current() = 0;
    // Changes width and height, keeping the refresh rate when the new size offers it.
    virtual bool setScreenSize(int width, int height) = 0;
    // Changes the refresh rate of the current size.
    virtual bool setRefreshRate(int rate) = 0;
};

// The facility of the session the program runs in: XRandR on an X server, nothing otherwise
// (no X server, Wayland, Qt's offscreen platform).
std::unique_ptr<DisplayModes> platformDisplayModes();

// A screen that only pretends, for tests: it offers a list of modes and records every switch.
class ScriptedDisplayModes : public DisplayModes {
public:
    ScriptedDisplayModes(DisplayMode start, std::vector<DisplayMode> offered)
        : mode_(start), offered_(std::move(offered)) {}

    std::optional<DisplayMode> current() override { return mode_; }
    bool setScreenSize(int width, int height) override;
    bool setRefreshRate(int rate) override;

    int switches() const { return switches_; }

private:
    bool offers(int width, int height, int rate) const;
    DisplayMode mode_;
    std::vector<DisplayMode> offered_;
    int switches_ = 0;
};

} // namespace tavrin
