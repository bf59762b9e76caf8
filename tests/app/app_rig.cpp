/*
 * Sets up a virtual board and the main dialog for a test, and reads or drives the dialog through
 * its controls. The port handle and the buttons are checked together, so a half-changed dialog
 * counts as neither connected nor disconnected.
 */
#include "tests/app/app_rig.h"

#include <gtest/gtest.h>

#include <algorithm>

#include <wx/button.h>
#include <wx/textctrl.h>

#include "res/resource_ids.h"

AppRig::AppRig() : board(sim::VirtualBoard::Create()) {
    if (!board) {
        ADD_FAILURE() << "no virtual board";
        return;
    }
    std::string error;
    const auto name = board->Register(1, &error);
    EXPECT_EQ(name, std::optional<std::string>("COM1")) << error;
    dialog = new CMainDialog();
}

// This body runs before the members are destroyed, so the dialog goes while the board still
// exists.
AppRig::~AppRig() { delete dialog; }

wxString AppRig::Temperature() const { return Get<wxTextCtrl>(IDC_TEMPERATURE)->GetValue(); }

void AppRig::SetLcdText(const wxString& text) const { Get<wxTextCtrl>(IDC_LCD_TEXT)->SetValue(text); }

std::size_t CountByte(const std::vector<std::uint8_t>& bytes, std::uint8_t byte) {
    return static_cast<std::size_t>(std::count(bytes.begin(), bytes.end(), byte));
}

bool AppRig::Connected() const {
    return dialog->m_hPort != INVALID_HANDLE_VALUE && !Get<wxButton>(IDC_CONNECT)->IsEnabled() &&
           Get<wxButton>(IDC_APPLY)->IsEnabled();
}

bool AppRig::Disconnected() const {
    return dialog->m_hPort == INVALID_HANDLE_VALUE && Get<wxButton>(IDC_CONNECT)->IsEnabled() &&
           !Get<wxButton>(IDC_APPLY)->IsEnabled();
}
