#include "tests/support/wx_test_loop.h"

#include <gtest/gtest.h>

#include <wx/app.h>

namespace {

WxTestRun g_run;

class TestApp : public wxApp {
public:
    bool OnInit() override {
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
    wxEntry(argc, argv);
    return g_run;
}
