// Windows: the About entry goes into the real system menu; native controls
// already fit the template's heights.
#include <wx/dialog.h>
#include <wx/menu.h>

#include "app/platform_window.h"
#include "res/resource_ids.h"

void InstallAboutEntry(wxDialog& dialog, const wxString& text) {
    wxMenu* systemMenu = dialog.MSWGetSystemMenu();
    if (!systemMenu) return;
    systemMenu->AppendSeparator();
    systemMenu->Append(IDM_ABOUTBOX, text);
}

void PrepareCompactControls(wxDialog&) {}
