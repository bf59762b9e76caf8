#pragma once
// The About box: program name, version and a notice (template 100).
#include <wx/dialog.h>

class CAboutDialog : public wxDialog {
public:
    explicit CAboutDialog(wxWindow* parent = nullptr);
};
