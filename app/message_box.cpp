#include "app/message_box.h"

#include <wx/app.h>
#include <wx/string.h>

#include "app/platform_window.h"
#include "res/string_table.h"

wxString ProgramTitle() { return wxTheApp ? wxTheApp->GetAppName() : wxString(); }

void ShowWarning(wxWindow* parent, std::string_view utf8Text) {
    ShowWarningBox(parent, wxString::FromUTF8(utf8Text.data(), utf8Text.size()), ProgramTitle());
}

void ShowHelpUnavailable(wxWindow* parent) {
    const wxString format = wxString::FromUTF8(res::kHelpUnavailableFormat.data(), res::kHelpUnavailableFormat.size());
    const wxString text = wxString::Format(format, ProgramTitle());
    ShowWarning(parent, text.utf8_string());
}
