/*
 * Watches and drives an X display through Xlib alone: it finds a process's top-level windows,
 * reads their place and pixels, and sends them pointer, key and close events. All methods share
 * the one connection that the constructor opens and the destructor closes. Input goes through
 * XTest, so it reaches whatever window is under the pointer or holds the focus. Coordinates are
 * the root window's, so a rectangle from Geometry can go straight to Grab or Cover.
 */
#include "tests/app/x11_screen.h"

#include <X11/Xatom.h>
#include <X11/Xlib.h>
#include <X11/Xutil.h>
#include <X11/extensions/XTest.h>

#include <chrono>
#include <thread>

namespace {

// Gives -1 when the window has no well-formed _NET_WM_PID, so such a window matches no real
// process.
pid_t WindowPid(Display* display, Window window) {
    static const Atom pidAtom = XInternAtom(display, "_NET_WM_PID", False);
    Atom type = None;
    int format = 0;
    unsigned long count = 0, after = 0;
    unsigned char* data = nullptr;
    pid_t pid = -1;
    if (XGetWindowProperty(display, window, pidAtom, 0, 1, False, XA_CARDINAL, &type, &format, &count, &after, &data) ==
            Success &&
        data && count == 1 && format == 32) {
        // Xlib hands format 32 items over as longs, even where a long has 64 bits.
        pid = static_cast<pid_t>(*reinterpret_cast<unsigned long*>(data));
    }
    if (data) XFree(data);
    return pid;
}

}  // namespace

// The display is null if it can't be opened; the other methods need an open one.
X11Screen::X11Screen() : display_(XOpenDisplay(nullptr)) {}

X11Screen::~X11Screen() {
    if (display_) XCloseDisplay(display_);
}

// Only the root's direct children are searched; XQueryTree lists them bottom to top, so the last
// one found is the uppermost.
std::vector<unsigned long> X11Screen::ViewableWindowsOf(pid_t pid) const {
    std::vector<unsigned long> found;
    Window root = 0, parent = 0;
    Window* children = nullptr;
    unsigned count = 0;
    if (!XQueryTree(display_, DefaultRootWindow(display_), &root, &parent, &children, &count)) return found;
    for (unsigned i = 0; i < count; ++i) {
        if (Visible(children[i]) && WindowPid(display_, children[i]) == pid) found.push_back(children[i]);
    }
    if (children) XFree(children);
    return found;
}

bool X11Screen::Visible(unsigned long window) const {
    XWindowAttributes attributes;
    return XGetWindowAttributes(display_, window, &attributes) && attributes.map_state == IsViewable;
}

ScreenRect X11Screen::Geometry(unsigned long window) const {
    XWindowAttributes attributes;
    if (!XGetWindowAttributes(display_, window, &attributes)) return {};
    int x = 0, y = 0;
    Window child = 0;
    // The attributes give a position relative to the parent, so the window's own origin is
    // translated to the root's.
    XTranslateCoordinates(display_, window, DefaultRootWindow(display_), 0, 0, &x, &y, &child);
    return {x, y, attributes.width, attributes.height};
}

// Reads from the root, so overlapping windows appear as on the screen. Pixels go row by row: with
// width 4, column 1 of row 2 is at index 9. A failed grab leaves them empty.
ScreenImage X11Screen::Grab(const ScreenRect& rect) const {
    ScreenImage image{rect, {}};
    XImage* x = XGetImage(display_, DefaultRootWindow(display_), rect.x, rect.y, static_cast<unsigned>(rect.width),
                          static_cast<unsigned>(rect.height), AllPlanes, ZPixmap);
    if (!x) return image;
    image.pixels.reserve(static_cast<std::size_t>(rect.width * rect.height));
    for (int row = 0; row < rect.height; ++row) {
        for (int column = 0; column < rect.width; ++column) {
            image.pixels.push_back(static_cast<std::uint32_t>(XGetPixel(x, column, row) & 0xFFFFFF));
        }
    }
    XDestroyImage(x);
    return image;
}

void X11Screen::MovePointer(int x, int y) const {
    XTestFakeMotionEvent(display_, -1, x, y, CurrentTime);
    XFlush(display_);
}

void X11Screen::Click(int x, int y) const {
    MovePointer(x, y);
    // Enter and motion first, as a real pointer gives them.
    std::this_thread::sleep_for(std::chrono::milliseconds(30));
    XTestFakeButtonEvent(display_, 1, True, CurrentTime);
    // The server waits out the 30 ms between press and release, not this thread.
    XTestFakeButtonEvent(display_, 1, False, 30);
    XFlush(display_);
}

void X11Screen::Key(const char* keysymName) const {
    const KeyCode code = XKeysymToKeycode(display_, XStringToKeysym(keysymName));
    XTestFakeKeyEvent(display_, code, True, CurrentTime);
    XTestFakeKeyEvent(display_, code, False, 20);
    XFlush(display_);
}

// Only asks: the window's own program handles the message and may keep the window open.
void X11Screen::RequestClose(unsigned long window) const {
    XEvent event{};
    event.xclient.type = ClientMessage;
    event.xclient.window = window;
    event.xclient.message_type = XInternAtom(display_, "WM_PROTOCOLS", False);
    event.xclient.format = 32;
    event.xclient.data.l[0] = static_cast<long>(XInternAtom(display_, "WM_DELETE_WINDOW", False));
    event.xclient.data.l[1] = CurrentTime;
    XSendEvent(display_, window, False, NoEventMask, &event);
    XFlush(display_);
}

unsigned long X11Screen::Cover(const ScreenRect& rect, std::uint32_t colour) const {
    XSetWindowAttributes attributes{};
    // Keeps the window manager from moving or framing the cover.
    attributes.override_redirect = True;
    attributes.background_pixel = colour;
    const Window cover = XCreateWindow(display_, DefaultRootWindow(display_), rect.x, rect.y,
                                       static_cast<unsigned>(rect.width), static_cast<unsigned>(rect.height), 0,
                                       CopyFromParent, InputOutput, CopyFromParent, CWOverrideRedirect | CWBackPixel,
                                       &attributes);
    XMapRaised(display_, cover);
    // Waits until the server has handled the mapping; the caller later passes the window to
    // Uncover.
    XSync(display_, False);
    return cover;
}

void X11Screen::Uncover(unsigned long cover) const {
    XDestroyWindow(display_, cover);
    XSync(display_, False);
}
