#pragma once
// Runs every registered test inside a running wx event loop (wxYield, timers
// and modal loops need one), on a private display. A Gtk or Gdk warning
// fails the test it comes in. A locale asked for that is not in effect
// fails the whole run (tests/support/test_locale.h).
#include <vector>

struct WxTestRun {
    bool ran = false;  // false: the toolkit never started (no display)
    int result = 1;
};

WxTestRun RunTestsInWxEventLoop(int argc, char** argv);

// Rarely GTK cannot open a display that was just started beside many
// others: then the whole process starts again (a few times) with the
// arguments it was given (argv as main() received it, before gtest took its
// flags out). Returns only when there is nothing to start again.
void StartAgainIfTheToolkitNeverRan(const WxTestRun& run, const std::vector<char*>& originalArgs);
