#pragma once
// Runs every registered test inside a running wx event loop (wxYield, timers
// and modal loops need one).

struct WxTestRun {
    bool ran = false;  // false: the toolkit never started (no display)
    int result = 1;
};

WxTestRun RunTestsInWxEventLoop(int argc, char** argv);
