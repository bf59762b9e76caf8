#pragma once
// What the window system does differently: where the About entry lives,
// how the template's control heights are kept, how a multi-line edit box
// gets the template's look and which warning box is shown.
#include <functional>
#include <vector>

#include <wx/gdicmn.h>
#include <wx/string.h>

class wxChoice;
class wxDialog;
class wxTextCtrl;
class wxTopLevelWindow;
class wxWindow;

struct MenuEntry {
    int id;
    wxString text;
};

// Adds the About entry (command IDM_ABOUTBOX, sent to the dialog as a menu
// event): the system menu on Windows, a context menu on the dialog's
// background (right-click or the menu key) elsewhere. The further entries
// come before the About entry's separator, and arrive the same way.
void InstallAboutEntry(wxDialog& dialog, const wxString& text, const std::vector<MenuEntry>& before = {});

// Lets a window opened beside the running modal dialog take input. GTK
// gives a modal window all input of its window group (the program's);
// Windows disables only the windows there were when the dialog started.
void TakeInputBesideModalDialog(wxTopLevelWindow& window);

// Lets buttons, lists, entries and check boxes fit the template's heights.
void PrepareCompactControls(wxDialog& dialog);

// A multi-line edit box with the given wx style, without the scroll bars a
// native multi-line box would add: the template gives it none.
wxTextCtrl* CreateMultiLineEdit(wxDialog& dialog, int id, const wxString& text, const wxRect& box, long style);

// A modal warning box with an OK button, the warning icon and this caption.
// text is the box's first line as designed; secondary, when given, says
// below it why and what to do (the box's second paragraph).
void ShowWarningBox(wxWindow* parent, const wxString& text, const wxString& caption,
                    const wxString& secondary = wxString());

// Lets the toolkit learn which windows the window system asked to have
// painted again (a window that passed over them, say) without handling any
// other event: input and timers wait for the loop, in their order. GTK only
// learns of an exposure when it reads the display's events, Wine when the
// thread looks at its queue; Windows knows.
void TakeInExposures();

// Where this system's user finds the help, for the About box: F1 answers
// only that the designed help file cannot be opened.
wxString WhereTheHelpIs();

// Runs callback each time the drop-down list opens; what it changes in the
// list (it returns true when it changed something) is what the user sees.
// The open list is as wide as its longest entry, however narrow the closed one.
void CallWhenListOpens(wxChoice& list, std::function<bool()> callback);
