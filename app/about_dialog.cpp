#include "app/about_dialog.h"

#include "app/dialog_builder.h"
#include "app/message_box.h"
#include "res/dialog_templates.h"
#include "res/resource_ids.h"

CAboutDialog::CAboutDialog(wxWindow* parent) {
    CreateFromTemplate(*this, parent, res::kAboutDialog, 0);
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
