#pragma once
// The real main dialog under Wine beside a fresh virtual board, which
// wine_board_peer keeps on the Linux side behind COM1 (tests/win32/board_peer.h).
#include <cstdint>
#include <functional>
#include <string>
#include <vector>

#include <wx/window.h>

#include "app/main_dialog.h"

struct WineDialogRig {
    WineDialogRig();
    ~WineDialogRig();
    WineDialogRig(const WineDialogRig&) = delete;
    WineDialogRig& operator=(const WineDialogRig&) = delete;

    template <class Control>
    Control* Get(int id) const {
        return wxStaticCast(dialog->GetWindowChild(id), Control);
    }
    wxString Temperature() const;
    // Port open, Connect disabled, Apply enabled, or the reverse of all three.
    bool Connected() const;
    bool Disconnected() const;
    void SetLcdText(const wxString& text) const;
    // The port list offers `name` and the dialog starts on it.
    void OfferPort(const std::string& name) const;

    CMainDialog* dialog = nullptr;
};

// False while the system's messages come in the ANSI code page, which the
// box takes for UTF-8: under Japanese Windows (code page 932) the cause below
// an open failure's text is then empty. kSystemMessagesLost says so.
bool SystemMessagesReachTheBox();
inline constexpr const char* kSystemMessagesLost =
    "the system's messages are not UTF-8 in this code page, so the box shows no cause below the open failure";

// The diagnostic lines the dialog writes (to the standard error handle)
// while run runs.
std::string DiagnosticLinesOf(const std::function<void()>& run);

// The board's side, asked over the peer's control line.
namespace wine_board {
std::vector<std::uint8_t> Received();
std::string LcdLine(int line);
std::uint8_t Outputs();
std::uint32_t Baud();
}  // namespace wine_board
