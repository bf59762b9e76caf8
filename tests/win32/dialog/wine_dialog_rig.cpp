/*
 * Sets up the dialog beside a new board and lets a test compare the two sides. The rig reads and
 * sets the dialog's own controls, while the wine_board functions send a command through Ask and
 * parse the text that comes back. Bytes come as hex, and a malformed reply fails the running test
 * through EXPECT_TRUE without stopping it.
 */
#include "tests/win32/dialog/wine_dialog_rig.h"

#include <windows.h>

#include <gtest/gtest.h>

#include <map>
#include <sstream>

#include <wx/button.h>
#include <wx/choice.h>
#include <wx/textctrl.h>

#include "app/port_list.h"
#include "board/port_diagnosis.h"
#include "board/port_discovery.h"
#include "res/resource_ids.h"
#include "tests/support/hex_text.h"
#include "tests/win32/board_peer.h"

using board_peer::Ask;

WineDialogRig::WineDialogRig() {
    // The board is renewed before the dialog exists, so the dialog never meets the one from an
    // earlier test.
    Ask("board");
    dialog = new CMainDialog();
}

WineDialogRig::~WineDialogRig() {
    delete dialog;
    // The discovery set by OfferPort is not part of the rig and would outlast it.
    SetPortDiscovery({});
}

wxString WineDialogRig::Temperature() const { return Get<wxTextCtrl>(IDC_TEMPERATURE)->GetValue(); }

void WineDialogRig::SetLcdText(const wxString& text) const { Get<wxTextCtrl>(IDC_LCD_TEXT)->SetValue(text); }

// Handle and buttons must agree. In a mixed state both this and Disconnected are false, so neither
// is the other's negation.
bool WineDialogRig::Connected() const {
    return dialog->m_hPort != INVALID_HANDLE_VALUE && !Get<wxButton>(IDC_CONNECT)->IsEnabled() &&
           Get<wxButton>(IDC_APPLY)->IsEnabled();
}

bool WineDialogRig::Disconnected() const {
    return dialog->m_hPort == INVALID_HANDLE_VALUE && Get<wxButton>(IDC_CONNECT)->IsEnabled() &&
           !Get<wxButton>(IDC_APPLY)->IsEnabled();
}

void WineDialogRig::OfferPort(const std::string& name) const {
    // Captures name by value, because the function is kept after this call returns.
    SetPortDiscovery([name] { return std::vector<DiscoveredPort>{{name, name, {}}}; });
    auto* list = Get<wxChoice>(IDC_PORT);
    // The list is filled before the transfer, so that the name is there to be selected.
    RefreshPortList(*list);
    dialog->m_strPort = wxString::FromUTF8(name);
    dialog->TransferDataToWindow();
    EXPECT_EQ(ChosenPortName(*list), wxString::FromUTF8(name));
}

bool SystemMessagesReachTheBox() {
    const std::string reason = SystemErrorReason(ERROR_FILE_NOT_FOUND);
    // FromUTF8 gives an empty string for bytes that are not valid UTF-8.
    return !wxString::FromUTF8(reason.data(), reason.size()).empty();
}

std::string DiagnosticLinesOf(const std::function<void()>& run) {
    wchar_t dir[MAX_PATH], path[MAX_PATH];
    GetTempPathW(MAX_PATH, dir);
    GetTempFileNameW(dir, L"pel", 0, path);
    const HANDLE file = CreateFileW(path, GENERIC_READ | GENERIC_WRITE, FILE_SHARE_READ | FILE_SHARE_WRITE, nullptr,
                                    CREATE_ALWAYS, FILE_ATTRIBUTE_TEMPORARY | FILE_FLAG_DELETE_ON_CLOSE, nullptr);
    EXPECT_NE(file, INVALID_HANDLE_VALUE) << GetLastError();
    const HANDLE saved = GetStdHandle(STD_ERROR_HANDLE);
    // The handle is process-wide and catches only writers that look it up while run is running.
    SetStdHandle(STD_ERROR_HANDLE, file);
    run();
    SetStdHandle(STD_ERROR_HANDLE, saved);
    std::string text;
    // Writing left the file position at the end. The text must be read before CloseHandle, which
    // deletes the file.
    SetFilePointer(file, 0, nullptr, FILE_BEGIN);
    char buf[4096];
    DWORD n = 0;
    while (ReadFile(file, buf, sizeof buf, &n, nullptr) && n > 0) text.append(buf, n);
    CloseHandle(file);
    return text;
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
    // The reply is two hex words, one per line; any line but 0 means the second.
    EXPECT_TRUE(hex_text::FromHex(line == 0 ? first : second, &bytes));
    return std::string(bytes.begin(), bytes.end());
}

std::uint8_t Outputs() {
    std::vector<std::uint8_t> bytes;
    EXPECT_TRUE(hex_text::FromHex(Ask("outputs"), &bytes));
    // 0 stands for an empty reply as well as for outputs that are all off.
    return bytes.empty() ? 0 : bytes[0];
}

std::uint32_t Baud() {
    std::istringstream in(Ask("settings"));
    std::string field;
    // "baud=38400" gives 38400 from its sixth character on; without such a field the result is 0.
    while (in >> field)
        if (field.rfind("baud=", 0) == 0) return static_cast<std::uint32_t>(std::stoul(field.substr(5)));
    return 0;
}

}  // namespace wine_board
