#pragma once
// Helpers for driving the real dialogs under a display.
#include <gtest/gtest.h>

#include <atomic>
#include <chrono>
#include <condition_variable>
#include <functional>
#include <map>
#include <memory>
#include <mutex>
#include <string>
#include <thread>
#include <vector>

#include <wx/dialog.h>
#include <wx/modalhook.h>
#include <wx/timer.h>

#include "tests/support/hang_watchdog.h"
#include "tests/support/wx_pump.h"

// Ends a modal loop that is still running after `limit`, and says so.
class ModalWatchdog : public wxTimer {
public:
    ModalWatchdog(wxDialog& dialog, std::chrono::milliseconds limit);
    bool Fired() const { return fired_; }
    void Notify() override;
    static constexpr int kReturnCode = 0x7E57;

private:
    wxDialog& dialog_;
    bool fired_ = false;
};

// What a message box would have shown.
struct ShownMessage {
    wxString caption;
    wxString text;
    long style = 0;
    wxString secondary;  // the paragraph below the text: why, and what to do; broken to fit the box
};

// A box's text with the line breaks made to fit it taken out again.
std::string Unwrapped(const wxString& text);

// Catches every modal dialog but the main one. Message boxes are recorded and answered with
// OK without being shown, but for the first `realMessageBoxes` of them;
// other dialogs (and those) run for real under a watchdog, with
// `onOtherDialog` called from inside their modal loop.
class DialogCatcher : public wxModalDialogHook {
public:
    DialogCatcher() { Register(); }
    ~DialogCatcher() override { Unregister(); }

    std::vector<ShownMessage> messages;
    std::function<void()> onMessage;               // runs while the box would be open
    std::function<void(wxDialog&)> onOtherDialog;  // runs inside the dialog's loop
    std::vector<wxString> otherDialogs;            // class names
    int realMessageBoxes = 0;
    bool watchdogFired = false;

protected:
    int Enter(wxDialog* dialog) override;
    void Exit(wxDialog* dialog) override;

private:
    std::map<wxDialog*, std::unique_ptr<ModalWatchdog>> watchdogs_;
};

// Runs `script` inside the dialog's modal loop, then ends the loop if the
// script did not. Returns ShowModal's result (ModalWatchdog::kReturnCode if
// the watchdog had to end it).
int RunModal(wxDialog& dialog, const std::function<void()>& script);

// Clicks as the user would: a check box toggles first, then its command
// event is sent; a button sends its command event.
void Click(wxWindow* control);

// The executable's base name, which every message box must carry.
wxString ExpectedCaption();
