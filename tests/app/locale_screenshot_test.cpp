// The real program's window as drawn in each of the users' locales must be
// the same picture as in C: same face, same dialog units, same wrapping.
#include <gtest/gtest.h>

#include <chrono>
#include <cstdio>
#include <string>
#include <thread>

#include "tests/app/x11_screen.h"
#include "tests/support/child_process.h"
#include "tests/support/test_locale.h"

using namespace std::chrono_literals;

namespace {

// The program's main window in `locale`, once it has been drawn and stays
// the same from one look to the next.
ScreenImage SteadyWindow(const X11Screen& screen, const std::string& locale) {
    ChildOptions options;
    options.set = LocaleEnvironment(locale);
    ChildProcess program(PELIDROME_EXE, {}, options);
    // The pointer off the window, so that no control is drawn hovered.
    screen.MovePointer(0, 0);
    ScreenImage last;
    const auto deadline = std::chrono::steady_clock::now() + 15s;
    while (std::chrono::steady_clock::now() < deadline) {
        std::this_thread::sleep_for(200ms);
        const auto windows = screen.ViewableWindowsOf(program.Pid());
        if (windows.empty()) continue;
        ScreenImage now = screen.Grab(screen.Geometry(windows.back()));
        const bool same = !now.pixels.empty() && now.rect.width == last.rect.width &&
                          now.rect.height == last.rect.height && now.DarkPixels() > 1000 &&
                          now.DifferingPixels(last) == 0;
        if (same) return now;
        last = std::move(now);
    }
    ADD_FAILURE() << "no steady window in " << locale << ": " << program.Stderr();
    return {};
}

}  // namespace

TEST(Screenshot, TheDialogInEachLocaleIsTheSamePictureAsInC) {
    X11Screen screen;
    ASSERT_TRUE(screen.Open());
    const ScreenImage c = SteadyWindow(screen, "C");
    ASSERT_FALSE(c.pixels.empty());
    for (const char* locale : {"en_US.UTF-8", "ja_JP.UTF-8"}) {
        SCOPED_TRACE(locale);
        const ScreenImage other = SteadyWindow(screen, locale);
        ASSERT_FALSE(other.pixels.empty());
        EXPECT_EQ(other.rect.width, c.rect.width);
        EXPECT_EQ(other.rect.height, c.rect.height);
        // Compared as placed in the window, wherever the window is.
        ScreenImage moved = other;
        moved.rect.x = c.rect.x;
        moved.rect.y = c.rect.y;
        const std::size_t differing = c.DifferingPixels(moved);
        std::printf("measured: %zu of %zu pixels differ between C and %s\n", differing, c.pixels.size(), locale);
        RecordProperty(std::string("differing pixels ") + locale, std::to_string(differing));
        EXPECT_EQ(differing, 0u);
    }
}
