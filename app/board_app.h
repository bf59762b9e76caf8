#pragma once
// The application: runs the main dialog modally and ends the process.
#include <wx/app.h>

class CBoardApp : public wxApp {
public:
    bool OnInit() override;

    // True once the dialog has run: OnInit's false is then the normal end,
    // not a failed start.
    static bool DialogRan();
};

wxDECLARE_APP(CBoardApp);
