#include "app/about_dialog.h"

#include <wx/stattext.h>

#include "app/dialog_builder.h"
#include "app/message_box.h"
#include "app/platform_window.h"
#include "res/dialog_templates.h"
#include "res/resource_ids.h"

CAboutDialog::CAboutDialog(wxWindow* parent) {
    CreateFromTemplate(*this, parent, res::kAboutDialog, 0);
    // Beside the designed controls, in the box's free bottom row.
    new wxStaticText(this, wxID_ANY, WhereTheHelpIs(), ConvertDialogToPixels(kHelpLine.GetPosition()),
                     ConvertDialogToPixels(kHelpLine.GetSize()), wxALIGN_LEFT | wxST_NO_AUTORESIZE);
    // OK, Enter, Esc and the close box all end it through the OK button.
    SetAffirmativeId(IDOK);
    SetEscapeId(IDOK);
    Bind(wxEVT_CHAR_HOOK, [this](wxKeyEvent& event) {
        if (event.GetKeyCode() == WXK_F1) {
            ShowHelpUnavailable(this);
            return;
        }
        event.Skip();
    });
    Centre();
}
