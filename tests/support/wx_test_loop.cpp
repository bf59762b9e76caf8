/*
 * Starts wxWidgets on a private display and runs all the gtests from a callback inside its main
 * loop. The outcome travels back through g_run, since the callback has no other way to return it.
 * A run that never reached the callback can be repeated by replacing the process.
 */
#include "tests/support/wx_test_loop.h"

#include <gtest/gtest.h>
#include <stdlib.h>
#include <unistd.h>

#include <cstdio>
#include <string>

#include <wx/app.h>

#include "tests/support/gtk_warning_check.h"
#include "tests/support/private_display.h"
#include "tests/support/test_locale.h"

namespace {

WxTestRun g_run;
PrivateDisplay* g_display = nullptr;

class TestApp : public wxApp {
public:
    bool OnInit() override {
        if (g_display) g_display->ReportLostConnection();
        // Deferred until the main loop handles events; called directly, the tests would run before
        // the loop exists.
        CallAfter([this] {
            g_run.ran = true;
            g_run.result = RUN_ALL_TESTS();
            ExitMainLoop();
        });
        return true;
    }
};

}  // namespace

wxIMPLEMENT_APP_NO_MAIN(TestApp);

WxTestRun RunTestsInWxEventLoop(int argc, char** argv) {
    g_run = {};
    if (const std::string problem = TestLocaleProblem(); !problem.empty()) {
        std::fprintf(stderr, "%s\n", problem.c_str());
        // With result left at 1 the run counts as failed, and ran stops a restart, which could not
        // cure a missing locale.
        g_run.ran = true;
        return g_run;
    }
    static bool checking = false;
    if (!checking) FailOnGtkWarnings();
    checking = true;
    PrivateDisplay display;
    g_display = &display;
    wxEntry(argc, argv);
    g_display = nullptr;
    return g_run;
}

void StartAgainIfTheToolkitNeverRan(const WxTestRun& run, const std::vector<char*>& originalArgs) {
    if (run.ran) return;
    const char* restarts = getenv("PELIDROME_TEST_RESTARTS");
    const int restartCount = restarts ? std::atoi(restarts) : 0;
    // The count survives execv in the environment: restarts follow at 0, 1 and 2, and at 3 the
    // caller gets control back.
    if (restartCount >= 3) return;
    std::fprintf(stderr, "no display; starting again\n");
    setenv("PELIDROME_TEST_RESTARTS", std::to_string(restartCount + 1).c_str(), 1);
    // Returns only if it fails.
    execv("/proc/self/exe", originalArgs.data());
}
