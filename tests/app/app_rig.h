#pragma once
// A virtual board registered as COM1 and the real main dialog beside it.
#include <cstdint>
#include <memory>
#include <string>
#include <string_view>
#include <vector>

#include <wx/window.h>

#include "app/main_dialog.h"
#include "sim/virtual_board.h"
#include "tests/support/lcd_wire.h"

struct AppRig {
    AppRig();
    ~AppRig();

    template <class Control>
    Control* Get(int id) const {
        return wxStaticCast(dialog->FindWindow(id), Control);
    }
    wxString Temperature() const;
    // Port open, Connect disabled, Apply enabled, or the reverse of all three.
    bool Connected() const;
    bool Disconnected() const;
    void SetLcdText(const wxString& text) const;

    std::unique_ptr<sim::VirtualBoard> board;
    CMainDialog* dialog = nullptr;
};

// How often `byte` occurs in `bytes`.
std::size_t CountByte(const std::vector<std::uint8_t>& bytes, std::uint8_t byte);
