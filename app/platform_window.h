#pragma once
// What the window system does differently: where the About entry lives and
// how the template's control heights are kept.
#include <wx/string.h>

class wxDialog;

// Adds the About entry (command IDM_ABOUTBOX, sent to the dialog as a menu
// event): the system menu on Windows, a context menu on the dialog's
// background (right-click or the menu key) elsewhere.
void InstallAboutEntry(wxDialog& dialog, const wxString& text);

// Lets buttons, lists, entries and check boxes fit the template's heights.
void PrepareCompactControls(wxDialog& dialog);
