// Runs the dialog cases inside a running wx event loop under Wine, with a
// watchdog that ends the process if a case hangs. A locale asked for
// (PELIDROME_TEST_LOCALE) that Wine did not take up fails the run: under
// Wine, LANG=ja_JP.UTF-8 is Japanese Windows (user interface language and
// ANSI code page 932), anything else is not.
#include <winsock2.h>
#include <windows.h>

#include <gtest/gtest.h>

#include <cstdio>
#include <cstdlib>
#include <string>

#include <wx/app.h>

#include "res/translation.h"
#include "tests/support/hang_watchdog.h"

namespace {

int g_result = 1;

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

std::string LocaleProblem() {
    const char* requested = std::getenv("PELIDROME_TEST_LOCALE");
    if (requested == nullptr || *requested == '\0') return "";
    const bool wantJapanese = std::string(requested).rfind("ja_", 0) == 0;
    const bool japanese = PRIMARYLANGID(GetUserDefaultUILanguage()) == LANG_JAPANESE && GetACP() == 932;
    if (wantJapanese == japanese) return "";
    return std::string("locale ") + requested + " asked for, but Wine gives UI language " +
           std::to_string(GetUserDefaultUILanguage()) + " and code page " + std::to_string(GetACP());
}

}  // namespace

wxIMPLEMENT_APP_NO_MAIN(TestApp);

int main(int argc, char** argv) {
    testing::InitGoogleTest(&argc, argv);
    if (GTEST_FLAG_GET(list_tests)) return RUN_ALL_TESTS();
    if (const std::string problem = LocaleProblem(); !problem.empty()) {
        std::fprintf(stderr, "%s\n", problem.c_str());
        return 1;
    }
    InitTranslations();
    testing::UnitTest::GetInstance()->listeners().Append(new HangWatchdog(std::chrono::seconds(60)));
    wxEntry(argc, argv);
    return g_result;
}
