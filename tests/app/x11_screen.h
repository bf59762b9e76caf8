#pragma once
// The display as the user sees it: top-level windows of a process, their
// pixels, and input through the X test extension, as a real mouse and
// keyboard would give it.
#include <sys/types.h>

#include <string>
#include <vector>

#include "tests/support/screen_image.h"

class X11Screen {
public:
    X11Screen();  // opens $DISPLAY
    ~X11Screen();
    X11Screen(const X11Screen&) = delete;
    X11Screen& operator=(const X11Screen&) = delete;

    bool Open() const { return display_ != nullptr; }

    // Mapped top-level windows of the process, in stacking order (top last).
    std::vector<unsigned long> ViewableWindowsOf(pid_t pid) const;
    bool Visible(unsigned long window) const;
    ScreenRect Geometry(unsigned long window) const;  // screen coordinates
    ScreenImage Grab(const ScreenRect& rect) const;

    void Click(int x, int y) const;
    void MovePointer(int x, int y) const;
    void Key(const char* keysymName) const;  // "Return", "Escape", "F1", "W"
    // What a window manager sends when the close box is clicked.
    void RequestClose(unsigned long window) const;

    // A plain window of one colour over rect, above everything, as another
    // program's window passing over; Uncover takes it away again, leaving
    // what was beneath to be painted by its own program.
    unsigned long Cover(const ScreenRect& rect, std::uint32_t colour) const;
    void Uncover(unsigned long cover) const;

private:
    struct _XDisplay* display_ = nullptr;
};
