// Display modes through the X server's RandR extension, on a connection of our own so that it
// works before and after the toolkit's. Every call asks the server afresh: the core protocol's
// screen size stays stale after a switch.
#include "display_mode.h"

#include <QByteArray>
#include <QtGlobal>

#include <X11/Xlib.h>
#include <X11/extensions/Xrandr.h>

#include <cstdlib>

namespace tavrin {
namespace {

// A refused request must not end the program through Xlib's default error handler.
int xErrorCount = 0;
// Xlib ignores the returned value and carries on after the handler. apply learns of a refusal by
// comparing the count before and after its request.
int countXError(Display *, XErrorEvent *) {
    ++xErrorCount;
    return 0;
}

// Owns the X connection it is given and closes it at destruction. Both setters pass apply a
// callback that picks the size index and rate, so fetching, sending and freeing the configuration
// happen in one place.
class XrandrDisplayModes : public DisplayModes {
public:
    explicit XrandrDisplayModes(Display *display) : display_(display), root_(DefaultRootWindow(display)) {
        // Xlib keeps one error handler for the whole process, not one for each connection.
        XSetErrorHandler(countXError);
    }
    ~XrandrDisplayModes() override { XCloseDisplay(display_); }

    std::optional<DisplayMode> current() override {
        XRRScreenConfiguration *config = XRRGetScreenInfo(display_, root_);
        if (!config)
            return std::nullopt;
        Rotation rotation;
        const SizeID index = XRRConfigCurrentConfiguration(config, &rotation);
        int count = 0;
        XRRScreenSize *sizes = XRRConfigSizes(config, &count);
        std::optional<DisplayMode> mode;
        // The sizes belong to config, so the values are copied before it is freed. An index
        // outside the list yields no mode.
        if (index < count)
            mode = DisplayMode{sizes[index].width, sizes[index].height, XRRConfigCurrentRate(config)};
        XRRFreeScreenConfigInfo(config);
        return mode;
    }

    bool setScreenSize(int width, int height) override {
        return apply([&](XRRScreenConfiguration *config, SizeID, short rate, SizeID *index, short *newRate) {
            int count = 0;
            XRRScreenSize *sizes = XRRConfigSizes(config, &count);
            for (int i = 0; i < count; ++i) {
                // The first exact match wins. Coming from 60 Hz, a size with rates 75 and 60 keeps
                // 60, while one with 75 and 70 gets 75, the first listed.
                if (sizes[i].width == width && sizes[i].height == height) {
                    *index = static_cast<SizeID>(i);
                    *newRate = offersRate(config, *index, rate) ? rate : firstRate(config, *index);
                    return true;
                }
            }
            return false;
        });
    }

    bool setRefreshRate(int rate) override {
        return apply([&](XRRScreenConfiguration *config, SizeID currentIndex, short, SizeID *index, short *newRate) {
            // Rates are listed per size, so the wanted one is looked up under the current size,
            // which stays as it is.
            if (!offersRate(config, currentIndex, static_cast<short>(rate)))
                return false;
            *index = currentIndex;
            *newRate = static_cast<short>(rate);
            return true;
        });
    }

private:
    static bool offersRate(XRRScreenConfiguration *config, SizeID index, short rate) {
        int count = 0;
        const short *rates = XRRConfigRates(config, index, &count);
        for (int i = 0; i < count; ++i)
            if (rates[i] == rate)
                return true;
        return false;
    }
    // Zero means that no rates are listed; apply then sends the request without a rate.
    static short firstRate(XRRScreenConfiguration *config, SizeID index) {
        int count = 0;
        const short *rates = XRRConfigRates(config, index, &count);
        return count > 0 ? rates[0] : 0;
    }

    // The callback returns false to refuse, and then nothing is sent. Index and rate start out as
    // the current values, and the current rotation is passed back unchanged.
    template <typename Choose> bool apply(Choose choose) {
        XRRScreenConfiguration *config = XRRGetScreenInfo(display_, root_);
        if (!config)
            return false;
        Rotation rotation;
        const SizeID currentIndex = XRRConfigCurrentConfiguration(config, &rotation);
        const short currentRate = XRRConfigCurrentRate(config);
        SizeID index = currentIndex;
        short rate = currentRate;
        bool ok = choose(config, currentIndex, currentRate, &index, &rate);
        if (ok) {
            const int errorsBefore = xErrorCount;
            const Status status = rate > 0
                ? XRRSetScreenConfigAndRate(display_, config, root_, index, rotation, rate, CurrentTime)
                : XRRSetScreenConfig(display_, config, root_, index, rotation, CurrentTime);
            // Xlib buffers requests and reports errors later. Waiting here for the server makes an
            // error from this change arrive before the counts are compared.
            XSync(display_, False);
            ok = status == RRSetConfigSuccess && xErrorCount == errorsBefore;
        }
        XRRFreeScreenConfigInfo(config);
        return ok;
    }

    Display *display_;
    Window root_;
};

// Used where modes cannot be switched, so that callers hold a working object instead of testing
// for null.
class NoDisplayModes : public DisplayModes {
public:
    std::optional<DisplayMode> current() override { return std::nullopt; }
    bool setScreenSize(int, int) override { return false; }
    bool setRefreshRate(int) override { return false; }
};

// An explicit platform choice decides alone, even inside a Wayland session; WAYLAND_DISPLAY counts
// only when that choice is unset or empty.
bool toolkitUsesX() {
    const QByteArray platform = qgetenv("QT_QPA_PLATFORM");
    if (!platform.isEmpty())
        return platform.startsWith("xcb");
    // Without a choice the toolkit prefers Wayland in a Wayland session; modes are not ours there.
    return qEnvironmentVariableIsEmpty("WAYLAND_DISPLAY");
}

} // namespace

// Falls back to NoDisplayModes at each failed step and does not return null. The connection
// changes owner only in the last line, so a missing extension has to close it here.
std::unique_ptr<DisplayModes> platformDisplayModes() {
    if (!toolkitUsesX())
        return std::make_unique<NoDisplayModes>();
    Display *display = XOpenDisplay(nullptr);
    if (!display)
        return std::make_unique<NoDisplayModes>();
    int eventBase = 0, errorBase = 0;
    if (!XRRQueryExtension(display, &eventBase, &errorBase)) {
        XCloseDisplay(display);
        return std::make_unique<NoDisplayModes>();
    }
    return std::make_unique<XrandrDisplayModes>(display);
}

} // namespace tavrin
