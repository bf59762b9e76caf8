#include "tests/win32/dialog/wine_dialog_rig.h"

#include <gtest/gtest.h>

#include <map>
#include <sstream>

#include <wx/button.h>
#include <wx/choice.h>
#include <wx/textctrl.h>

#include "app/port_list.h"
#include "board/port_discovery.h"
#include "res/resource_ids.h"
#include "tests/support/hex_text.h"
#include "tests/win32/board_peer.h"

using board_peer::Ask;

WineDialogRig::WineDialogRig() {
    Ask("board");
    dialog = new CMainDialog();
}

WineDialogRig::~WineDialogRig() {
    delete dialog;
    SetPortDiscovery({});
}

wxString WineDialogRig::Temperature() const { return Get<wxTextCtrl>(IDC_TEMPERATURE)->GetValue(); }

void WineDialogRig::SetLcdText(const wxString& text) const { Get<wxTextCtrl>(IDC_LCD_TEXT)->SetValue(text); }

bool WineDialogRig::Connected() const {
    return dialog->m_hPort != INVALID_HANDLE_VALUE && !Get<wxButton>(IDC_CONNECT)->IsEnabled() &&
           Get<wxButton>(IDC_APPLY)->IsEnabled();
}

bool WineDialogRig::Disconnected() const {
    return dialog->m_hPort == INVALID_HANDLE_VALUE && Get<wxButton>(IDC_CONNECT)->IsEnabled() &&
           !Get<wxButton>(IDC_APPLY)->IsEnabled();
}

void WineDialogRig::OfferPort(const std::string& name) const {
    SetPortDiscovery([name] { return std::vector<DiscoveredPort>{{name, name, {}}}; });
    auto* list = Get<wxChoice>(IDC_PORT);
    RefreshPortList(*list);
    dialog->m_strPort = wxString::FromUTF8(name);
    dialog->TransferDataToWindow();
    EXPECT_EQ(ChosenPortName(*list), wxString::FromUTF8(name));
}

namespace wine_board {

std::vector<std::uint8_t> Received() {
    std::vector<std::uint8_t> bytes;
    EXPECT_TRUE(hex_text::FromHex(Ask("received"), &bytes));
    return bytes;
}

std::string LcdLine(int line) {
    std::istringstream in(Ask("lcd"));
    std::string first, second;
    in >> first >> second;
    std::vector<std::uint8_t> bytes;
    EXPECT_TRUE(hex_text::FromHex(line == 0 ? first : second, &bytes));
    return std::string(bytes.begin(), bytes.end());
}

std::uint8_t Outputs() {
    std::vector<std::uint8_t> bytes;
    EXPECT_TRUE(hex_text::FromHex(Ask("outputs"), &bytes));
    return bytes.empty() ? 0 : bytes[0];
}

std::uint32_t Baud() {
    std::istringstream in(Ask("settings"));
    std::string field;
    while (in >> field)
        if (field.rfind("baud=", 0) == 0) return static_cast<std::uint32_t>(std::stoul(field.substr(5)));
    return 0;
}

}  // namespace wine_board
