/*
 * Opens the display through GDK before the toolkit starts, tells whether a window's place can be
 * reached on one of the monitors, and runs a cleanup when the connection breaks. The other two
 * functions work on GDK's default display, so OpenDeviceDisplay has to come first. The cleanup is
 * kept in a global, because Xlib's error handler is a plain function that is given no context.
 */
#include "sim/window/device_display.h"

#include <X11/Xlib.h>
#include <gdk/gdkx.h>
#include <gtk/gtk.h>
#include <unistd.h>

#include <algorithm>
#include <cstdio>
#include <cstdlib>
#include <utility>

#include "res/translation.h"

namespace sim {
namespace {

// Enough of the window to grab it and move it back.
constexpr int kVisibleCorner = 32;

std::function<void()> displayLostCleanup;

// Replaces GDK's handler, which ends the process without unwinding.
int OnDisplayLost(Display*) {
    std::fprintf(stderr, "pelidrome-board: %s\n", Tr("lost the connection to the display, stopping"));
    if (displayLostCleanup) displayLostCleanup();
    // _exit skips atexit handlers and static destructors, which might still use the lost display;
    // Xlib would end the process anyway if this returned.
    _exit(1);
}

}  // namespace

bool OpenDeviceDisplay(std::string* why) {
    // GDK only: wx initialises GTK itself and must be first to do so. The
    // display stays open and becomes the one GTK uses.
    if (gdk_display_open(nullptr) != nullptr) return true;
    const char* display = std::getenv("DISPLAY");
    const char* wayland = std::getenv("WAYLAND_DISPLAY");
    if ((display == nullptr || *display == '\0') && (wayland == nullptr || *wayland == '\0'))
        *why = Tr("no display (DISPLAY is not set)");
    else
        *why = TrFormat("cannot open the display {0}", {display && *display ? display : wayland});
    return false;
}

void WhenDisplayLost(std::function<void()> cleanup) {
    displayLostCleanup = std::move(cleanup);
    if (GDK_IS_X11_DISPLAY(gdk_display_get_default())) XSetIOErrorHandler(OnDisplayLost);
}

bool PlaceOnSomeScreen(const WindowGeometry& geometry, std::string* screens) {
    GdkDisplay* display = gdk_display_get_default();
    if (display == nullptr || !geometry.x || !geometry.y) return true;
    // A smaller window needs only its own size and an unknown size counts as 32: a width of 20
    // asks for 20, one of 800 for 32. At x = -10, with a single monitor starting at 0, the overlap
    // is 22 of 32, so the place is refused.
    const int cornerW = geometry.width > 0 ? std::min(geometry.width, kVisibleCorner) : kVisibleCorner;
    const int cornerH = geometry.height > 0 ? std::min(geometry.height, kVisibleCorner) : kVisibleCorner;
    const GdkRectangle corner{*geometry.x, *geometry.y, cornerW, cornerH};
    bool onScreen = false;
    screens->clear();
    for (int i = 0; i < gdk_display_get_n_monitors(display); ++i) {
        GdkRectangle r{};
        gdk_monitor_get_geometry(gdk_display_get_monitor(display, i), &r);
        GdkRectangle overlap{};
        if (gdk_rectangle_intersect(&corner, &r, &overlap) && overlap.width == cornerW && overlap.height == cornerH)
            onScreen = true;
        if (!screens->empty()) *screens += ", ";
        *screens += std::to_string(r.width) + "x" + std::to_string(r.height) + "+" + std::to_string(r.x) + "+" +
                    std::to_string(r.y);
    }
    return onScreen;
}

}  // namespace sim
