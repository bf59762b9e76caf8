// Runs the GUI tests inside a running wx event loop, with a private port
// directory and a watchdog that ends the process if a test hangs.
#include <gtest/gtest.h>
#include <fcntl.h>
#include <signal.h>
#include <stdlib.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cstdlib>
#include <cstdio>
#include <filesystem>
#include <string>
#include <vector>

#include "tests/app/gui_test_support.h"
#include "tests/support/wx_test_loop.h"

namespace {

// A display of this process's own (Xvfb picks a free number), so that
// windows of tests running in parallel never cover each other or take each
// other's keys. Falls back to the display already set.
class PrivateDisplay {
public:
    PrivateDisplay() {
        // A server started beside many others now and then reports a number
        // nobody can connect to; then another one is started.
        for (int attempt = 0; attempt < 5; ++attempt) {
            const std::string display = Start();
            if (display.empty()) break;
            if (std::system(("xdpyinfo -display " + display + " >/dev/null 2>&1").c_str()) == 0) {
                setenv("DISPLAY", display.c_str(), 1);
                return;
            }
            Stop();
        }
    }
    ~PrivateDisplay() { Stop(); }

private:
    std::string Start() {
        int ready[2];
        if (pipe(ready) != 0) return {};
        pid_ = fork();
        if (pid_ == 0) {
            close(ready[0]);
            dup2(ready[1], 3);
            const int devNull = open("/dev/null", O_WRONLY);
            dup2(devNull, 1);
            dup2(devNull, 2);
            execlp("Xvfb", "Xvfb", "-displayfd", "3", "-screen", "0", "1280x1024x24", "-nolisten", "tcp",
                   static_cast<char*>(nullptr));
            _exit(127);
        }
        close(ready[1]);
        char number[16] = {};
        const ssize_t n = pid_ > 0 ? read(ready[0], number, sizeof number - 1) : -1;
        close(ready[0]);
        if (n <= 0) return {};
        return ":" + std::string(number, static_cast<std::size_t>(n - (number[n - 1] == '\n')));
    }

    void Stop() {
        if (pid_ <= 0) return;
        kill(pid_, SIGTERM);
        waitpid(pid_, nullptr, 0);
        pid_ = -1;
    }

    pid_t pid_ = -1;
};

}  // namespace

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
    WxTestRun run;
    {
        PrivateDisplay display;
        run = RunTestsInWxEventLoop(argc, argv);
    }
    std::filesystem::remove_all(runtimeDir);
    // Rarely GTK cannot open a display that was just started beside many
    // others; the whole process then starts again.
    const char* restarts = getenv("PELIDROME_TEST_RESTARTS");
    const int restartCount = restarts ? std::atoi(restarts) : 0;
    if (!run.ran && restartCount < 3) {
        std::fprintf(stderr, "no display; starting again\n");
        setenv("PELIDROME_TEST_RESTARTS", std::to_string(restartCount + 1).c_str(), 1);
        execv("/proc/self/exe", originalArgs.data());
    }
    return run.result;
}
