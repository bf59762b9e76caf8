#pragma once
// Messages to the user, as the framework's message box shows them: warning
// icon, OK button, the program's name as caption.
#include <string_view>

#include <wx/string.h>

class wxWindow;

void ShowWarning(wxWindow* parent, std::string_view utf8Text);

// F1: the program has no help file.
void ShowHelpUnavailable(wxWindow* parent);
wxString HelpUnavailableText();

// The caption of every message box: the executable's base name.
wxString ProgramTitle();
