/*
 * Converts UTF-8 messages to wxString and shows them through ShowWarningBox, captioned with the
 * application's name.
 */
#include "app/message_box.h"

#include <wx/app.h>
#include <wx/string.h>

#include "app/platform_window.h"
#include "res/string_table.h"

// Without an application object the caption is empty.
wxString ProgramTitle() { return wxTheApp ? wxTheApp->GetAppName() : wxString(); }

void ShowWarning(wxWindow* parent, std::string_view utf8Text, std::string_view utf8Secondary) {
    // Sizes are passed along because a string_view need not be null-terminated.
    ShowWarningBox(parent, wxString::FromUTF8(utf8Text.data(), utf8Text.size()), ProgramTitle(),
                   wxString::FromUTF8(utf8Secondary.data(), utf8Secondary.size()));
}

wxString HelpUnavailableText() {
    const wxString format = wxString::FromUTF8(res::kHelpUnavailableFormat.data(), res::kHelpUnavailableFormat.size());
    return wxString::Format(format, ProgramTitle());
}

void ShowHelpUnavailable(wxWindow* parent) { ShowWarningBox(parent, HelpUnavailableText(), ProgramTitle()); }
