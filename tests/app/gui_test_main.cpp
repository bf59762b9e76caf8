// Runs the GUI tests inside a running wx event loop on a private display,
// with a private port directory and a watchdog that ends the process if a
// test hangs.
#include <gtest/gtest.h>
#include <stdlib.h>

#include <filesystem>
#include <vector>

#include "tests/app/gui_test_support.h"
#include "tests/support/wx_test_loop.h"

int main(int argc, char** argv) {
    const std::vector<char*> originalArgs(argv, argv + argc + 1);
    testing::InitGoogleTest(&argc, argv);
    if (GTEST_FLAG_GET(list_tests)) return RUN_ALL_TESTS();

    // "COMn" of every test in this process resolves here, so parallel test
    // processes never see each other's boards.
    char runtimeDir[] = "/tmp/pelidrome-app-test-XXXXXX";
    if (!mkdtemp(runtimeDir)) return 1;
    setenv("XDG_RUNTIME_DIR", runtimeDir, 1);

    testing::UnitTest::GetInstance()->listeners().Append(new HangWatchdog(std::chrono::seconds(60)));
    const WxTestRun run = RunTestsInWxEventLoop(argc, argv);
    std::filesystem::remove_all(runtimeDir);
    StartAgainIfTheToolkitNeverRan(run, originalArgs);
    return run.result;
}
