// Runs the board-window tests inside a running wx event loop on a private
// display, under a watchdog that ends the process if one test hangs.
#include <gtest/gtest.h>

#include <vector>

#include "tests/support/hang_watchdog.h"
#include "tests/support/wx_test_loop.h"

int main(int argc, char** argv) {
    const std::vector<char*> originalArgs(argv, argv + argc + 1);
    testing::InitGoogleTest(&argc, argv);
    if (GTEST_FLAG_GET(list_tests)) return RUN_ALL_TESTS();
    testing::UnitTest::GetInstance()->listeners().Append(new HangWatchdog(std::chrono::seconds(45)));
    const WxTestRun run = RunTestsInWxEventLoop(argc, argv);
    StartAgainIfTheToolkitNeverRan(run, originalArgs);
    return run.result;
}
