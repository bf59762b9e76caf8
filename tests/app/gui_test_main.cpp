// Runs the GUI tests inside a running wx event loop, with a private port
// directory and a watchdog that ends the process if a test hangs.
#include <gtest/gtest.h>
#include <fcntl.h>
#include <signal.h>
#include <stdlib.h>
#include <sys/wait.h>
#include <unistd.h>

#include <filesystem>
#include <string>

#include <wx/app.h>

#include "tests/app/gui_test_support.h"

namespace {

int g_result = 1;

// A display of this process's own (Xvfb picks a free number), so that
// windows of tests running in parallel never cover each other or take each
// other's keys. Falls back to the display already set.
class PrivateDisplay {
public:
    PrivateDisplay() {
        int ready[2];
        if (pipe(ready) != 0) return;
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
        if (n > 0) setenv("DISPLAY", (std::string(":") + std::string(number, n - (number[n - 1] == '\n'))).c_str(), 1);
    }
    ~PrivateDisplay() {
        if (pid_ <= 0) return;
        kill(pid_, SIGTERM);
        waitpid(pid_, nullptr, 0);
    }

private:
    pid_t pid_ = -1;
};

class TestApp : public wxApp {
public:
    bool OnInit() override {
        CallAfter([this] {
            g_result = RUN_ALL_TESTS();
            ExitMainLoop();
        });
        return true;
    }
};

}  // namespace

wxIMPLEMENT_APP_NO_MAIN(TestApp);

int main(int argc, char** argv) {
    testing::InitGoogleTest(&argc, argv);
    if (GTEST_FLAG_GET(list_tests)) return RUN_ALL_TESTS();

    // "COMn" of every test in this process resolves here, so parallel test
    // processes never see each other's boards.
    char runtimeDir[] = "/tmp/pelidrome-app-test-XXXXXX";
    if (!mkdtemp(runtimeDir)) return 1;
    setenv("XDG_RUNTIME_DIR", runtimeDir, 1);

    PrivateDisplay display;
    testing::UnitTest::GetInstance()->listeners().Append(new HangWatchdog(std::chrono::seconds(60)));
    wxEntry(argc, argv);
    std::filesystem::remove_all(runtimeDir);
    return g_result;
}
