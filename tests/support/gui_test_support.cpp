/*
 * Lets tests go through modal dialogs with nobody there to press a button. DialogCatcher::Enter
 * either answers a message box at once or lets the dialog open, with a ModalWatchdog on it unless
 * it is the main dialog; Exit drops that watchdog after keeping whether it fired. RunModal drives
 * one dialog by a script under its own watchdog.
 */
#include "tests/support/gui_test_support.h"

#include <cstdio>

#include <wx/app.h>
#include <wx/button.h>
#include <wx/checkbox.h>
#include <wx/filename.h>
#include <wx/msgdlg.h>
#include <wx/stdpaths.h>

#include "app/main_dialog.h"

ModalWatchdog::ModalWatchdog(wxDialog& dialog, std::chrono::milliseconds limit) : dialog_(dialog) {
    StartOnce(static_cast<int>(limit.count()));
}

void ModalWatchdog::Notify() {
    // The loop may have ended before the timer ran out; EndModal is valid only while it runs.
    if (!dialog_.IsModal()) return;
    fired_ = true;
    ADD_FAILURE() << "modal loop of " << dialog_.GetClassInfo()->GetClassName() << " ended by the watchdog";
    dialog_.EndModal(kReturnCode);
}

int DialogCatcher::Enter(wxDialog* dialog) {
    // A generic message box asks twice, from its own ShowModal and its base's.
    if (watchdogs_.count(dialog)) return wxID_NONE;
    if (auto* box = dynamic_cast<wxMessageDialogBase*>(dialog)) {
        messages.push_back(
            {box->GetTitle(), box->GetMessage(), box->GetMessageDialogStyle(), box->GetExtendedMessage()});
        // Runs before the count is read, so the callback can still let this very box open. With a
        // count of 1, this box opens and the next gets wxID_OK.
        if (onMessage) onMessage();
        if (realMessageBoxes <= 0) return wxID_OK;
        --realMessageBoxes;
    }
    // The main dialog is run by the test itself.
    if (dynamic_cast<CMainDialog*>(dialog)) return wxID_NONE;
    otherDialogs.push_back(dialog->GetClassInfo()->GetClassName());
    // Shown for real, under a watchdog that lives as long as its loop.
    watchdogs_[dialog] = std::make_unique<ModalWatchdog>(*dialog, std::chrono::seconds(15));
    // Queued now, run once the dialog's own loop handles events.
    dialog->CallAfter([this, dialog] {
        if (onOtherDialog) onOtherDialog(*dialog);
    });
    return wxID_NONE;
}

void DialogCatcher::Exit(wxDialog* dialog) {
    auto found = watchdogs_.find(dialog);
    if (found == watchdogs_.end()) return;
    watchdogFired = watchdogFired || found->second->Fired();
    watchdogs_.erase(found);
}

int RunModal(wxDialog& dialog, const std::function<void()>& script) {
    ModalWatchdog watchdog(dialog, std::chrono::seconds(40));
    dialog.CallAfter([&dialog, &script] {
        script();
        // A code other than the watchdog's tells a script that left the dialog open from a
        // timeout.
        if (dialog.IsModal()) dialog.EndModal(ModalWatchdog::kReturnCode - 1);
    });
    return dialog.ShowModal();
}

void Click(wxWindow* control) {
    if (auto* checkBox = dynamic_cast<wxCheckBox*>(control)) {
        // SetValue sends no event, so one follows by hand.
        checkBox->SetValue(!checkBox->GetValue());
        wxCommandEvent event(wxEVT_CHECKBOX, checkBox->GetId());
        event.SetInt(checkBox->GetValue());
        event.SetEventObject(checkBox);
        checkBox->ProcessWindowEvent(event);
        return;
    }
    wxCommandEvent event(wxEVT_BUTTON, control->GetId());
    event.SetEventObject(control);
    control->ProcessWindowEvent(event);
}

wxString ExpectedCaption() { return wxFileName(wxStandardPaths::Get().GetExecutablePath()).GetName(); }

std::string Unwrapped(const wxString& text) {
    wxString joined = text;
    // No space is put in: "ab\ncd" gives "abcd".
    joined.Replace("\n", "");
    return joined.utf8_string();
}
