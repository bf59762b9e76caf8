#pragma once
// The About box: program name, version and a notice (template 100).
#include <wx/dialog.h>

class CAboutDialog : public wxDialog {
public:
    explicit CAboutDialog(wxWindow* parent = nullptr);

    // An addition below the template's controls, in dialog units: where the
    // help is, since F1 says only that the help file cannot be opened.
    static inline const wxRect kHelpLine{40, 40, 188, 8};
};
