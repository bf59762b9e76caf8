#include "app/board_app.h"

#include <cfenv>

#include <wx/filename.h>

#include "app/main_dialog.h"

namespace {
bool g_dialogRan = false;
}

bool CBoardApp::DialogRan() { return g_dialogRan; }

bool CBoardApp::OnInit() {
    // Plain double arithmetic with every floating-point exception masked
    // (ln 0 in the temperature formula must not trap).
    std::fesetenv(FE_DFL_ENV);
    // Every message box is captioned with the executable's base name.
    SetAppName(wxFileName(argv[0]).GetName());
    {
        CMainDialog dialog;
        SetTopWindow(&dialog);
        dialog.ShowModal();
        SetTopWindow(nullptr);
    }
    g_dialogRan = true;
    return false;
}
