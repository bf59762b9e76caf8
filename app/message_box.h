#pragma once
// Messages to the user, as the framework's message box shows them: warning
// icon, OK button, the program's name as caption.
#include <string_view>

#include <wx/string.h>

class wxWindow;

// utf8Text is the designed text; utf8Secondary the cause and the fix below it.
void ShowWarning(wxWindow* parent, std::string_view utf8Text, std::string_view utf8Secondary = {});

// F1: the program has no help file.
void ShowHelpUnavailable(wxWindow* parent);
wxString HelpUnavailableText();

// The caption of every message box: the executable's base name.
wxString ProgramTitle();
