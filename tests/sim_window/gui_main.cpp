// Runs the board-window tests inside a running wx event loop, under a
// watchdog that ends the process if one test hangs.
#include <gtest/gtest.h>

#include "tests/support/hang_watchdog.h"
#include "tests/support/wx_test_loop.h"

int main(int argc, char** argv) {
    testing::InitGoogleTest(&argc, argv);
    if (GTEST_FLAG_GET(list_tests)) return RUN_ALL_TESTS();
    testing::UnitTest::GetInstance()->listeners().Append(new HangWatchdog(std::chrono::seconds(45)));
    return RunTestsInWxEventLoop(argc, argv).result;
}
