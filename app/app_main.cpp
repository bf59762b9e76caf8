// Entry point of the program.
#include <cstdio>

#include <wx/app.h>

#include "app/board_app.h"
#include "app/program_options.h"
#include "res/translation.h"

wxIMPLEMENT_APP_NO_MAIN(CBoardApp);

int main(int argc, char** argv) {
    InitTranslations();
    if (const auto text = InformationRequested(argc, argv)) {
        std::fputs(text->c_str(), stdout);
        // A write to a full disk or closed pipe may fail only when the buffer is flushed, so flush
        // and stream state both decide the exit code.
        return std::fflush(stdout) == 0 && !std::ferror(stdout) ? 0 : 1;
    }
    const int result = wxEntry(argc, argv);
    return CBoardApp::DialogRan() ? 0 : result;
}
