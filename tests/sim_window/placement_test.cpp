// --geometry as the window ends up on screen, frame included. Runs on the
// test's display without a window manager, and again with
// PELIDROME_TEST_WINDOW_MANAGER=openbox, which runs one on it.
#include <gtest/gtest.h>
#include <gtk/gtk.h>

#include <chrono>
#include <cstdlib>
#include <thread>

#include <wx/app.h>

#include "sim/virtual_board.h"
#include "sim/window/device_frame.h"
#include "sim/window/window_placement.h"

namespace {

using std::chrono::milliseconds;

// Everything stays zero until the window is visible. A zero result matches no case in this file,
// so a measurement taken too early just makes the test wait longer.
struct OnScreen {
    GdkRectangle outer{};   // with the window manager's frame
    GdkRectangle client{};  // the window's own area
};

// GDK gives both rectangles in root window coordinates, which is why they can be compared with
// each other and with the geometry text. Without a manager's frame the two coincide.
OnScreen Measure(wxTopLevelWindow& window) {
    OnScreen s;
    GdkWindow* gdk = gtk_widget_get_window(static_cast<GtkWidget*>(window.GetHandle()));
    if (gdk == nullptr || !gdk_window_is_visible(gdk)) return s;
    gdk_window_get_frame_extents(gdk, &s.outer);
    gdk_window_get_origin(gdk, &s.client.x, &s.client.y);
    s.client.width = gdk_window_get_width(gdk);
    s.client.height = gdk_window_get_height(gdk);
    return s;
}

struct PlacementCase {
    const char* name;
    const char* geometry;
    int x, y, width, height;  // the outer rectangle asked for; -1: the window's or manager's choice
};

// GoogleTest finds this overload by argument-dependent lookup and prints the geometry text as the
// parameter; without it a failure would show the struct's raw bytes.
void PrintTo(const PlacementCase& c, std::ostream* os) { *os << c.geometry; }

class Placement : public testing::TestWithParam<PlacementCase> {
protected:
    // Destroy only queues a top-level window for deletion, so events are pumped until wx lists no
    // such window. That way the frame is gone before board_, the object it was built on, is
    // destroyed with the fixture.
    void TearDown() override {
        if (frame_ != nullptr) frame_->Destroy();
        while (!wxTopLevelWindows.IsEmpty()) wxTheApp->Yield(true);
    }
    std::unique_ptr<sim::VirtualBoard> board_ = sim::VirtualBoard::Create();
    sim::DeviceFrame* frame_ = nullptr;
};

// A negative field in the case accepts any value: for "+100+50" the case holds 100, 50, -1, -1, so
// only x and y are compared.
bool Matches(const GdkRectangle& r, const PlacementCase& c) {
    return (c.x < 0 || r.x == c.x) && (c.y < 0 || r.y == c.y) && (c.width < 0 || r.width == c.width) &&
           (c.height < 0 || r.height == c.height);
}

TEST_P(Placement, GeometryIsTheOuterRectangleOnScreen) {
    const PlacementCase& c = GetParam();
    ASSERT_TRUE(board_);
    const auto geometry = sim::ParseGeometry(c.geometry);
    ASSERT_TRUE(geometry);
    frame_ = new sim::DeviceFrame(*board_, "COM3", std::chrono::steady_clock::now());
    sim::ShowPlaced(*frame_, geometry);

    // The manager frames and places the window, and wx then corrects its
    // size for the frame: wait for the end of that.
    const bool manager = std::getenv("PELIDROME_TEST_WINDOW_MANAGER") != nullptr;
    // A frame shows as an outer rectangle larger than the client one in at least one direction.
    auto framed = [](const OnScreen& s) { return s.outer.width > s.client.width || s.outer.height > s.client.height; };
    const auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(10);
    OnScreen s = Measure(*frame_);
    // Both conditions must hold in the same measurement, since the right rectangle may appear
    // before the frame does. Yield has to run here because the toolkit handles its events on this
    // thread; at the deadline the last measurement goes to the checks below.
    while (!(Matches(s.outer, c) && framed(s) == manager) && std::chrono::steady_clock::now() < deadline) {
        wxTheApp->Yield(true);
        std::this_thread::sleep_for(milliseconds(10));
        s = Measure(*frame_);
    }
    EXPECT_TRUE(Matches(s.outer, c)) << "outer " << s.outer.width << "x" << s.outer.height << "+" << s.outer.x << "+"
                                     << s.outer.y << " client " << s.client.width << "x" << s.client.height
                                     << " wx size " << frame_->GetSize().x << "x" << frame_->GetSize().y << " min "
                                     << frame_->GetMinSize().x << "x" << frame_->GetMinSize().y;
    // Checked apart from the rectangle, so a timeout tells whether the size, the place or the
    // missing frame was to blame.
    if (manager)
        EXPECT_TRUE(framed(s)) << "no window manager framed the window";
    else
        EXPECT_FALSE(framed(s)) << "a window manager runs on the test display";
}

INSTANTIATE_TEST_SUITE_P(DeviceWindow, Placement,
                         testing::Values(PlacementCase{"SizeAndPlace", "640x800+320+60", 320, 60, 640, 800},
                                         PlacementCase{"PlaceOnly", "+100+50", 100, 50, -1, -1},
                                         PlacementCase{"SizeOnly", "700x780", -1, -1, 700, 780}),
                         [](const testing::TestParamInfo<PlacementCase>& param) { return param.param.name; });

}  // namespace
