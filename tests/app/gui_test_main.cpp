// Runs the GUI tests inside a running wx event loop on a private display,
// with a private port directory and a watchdog that ends the process if a
// test hangs.
#include <gtest/gtest.h>
#include <vector>

#include "tests/support/gui_test_support.h"
#include "tests/support/temp_runtime_dir.h"
#include "tests/support/wx_test_loop.h"

int main(int argc, char** argv) {
    const std::vector<char*> originalArgs(argv, argv + argc + 1);
    testing::InitGoogleTest(&argc, argv);
    if (GTEST_FLAG_GET(list_tests)) return RUN_ALL_TESTS();

    testing::UnitTest::GetInstance()->listeners().Append(new HangWatchdog(std::chrono::seconds(60)));
    WxTestRun run;
    {
        // "COMn" of every test in this process resolves here.
        const testsupport::TempRuntimeDir runtime("pelidrome-app-test");
        if (!runtime.Made()) return 1;
        run = RunTestsInWxEventLoop(argc, argv);
    }
    StartAgainIfTheToolkitNeverRan(run, originalArgs);
    return run.result;
}
