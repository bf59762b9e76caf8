#pragma once
// What the 16x2 module shows, cell by cell, derived from the board's state.
#include <array>
#include <optional>
#include <string>

#include "sim/device_types.h"
#include "sim/hd44780.h"

namespace sim {

struct LcdCells {
    static constexpr int kRows = 2;
    static constexpr int kColumns = Hd44780::kColumns;
    using Cell = DisplayCell;
    // UTF-8 glyph of each visible cell; empty while the display is off.
    std::array<std::array<std::string, kColumns>, kRows> glyphs;
    std::optional<Cell> cursor;  // the underline, when shown and in view
    std::optional<Cell> blink;   // the blinking block, when shown and in view

    std::string Row(int row) const;  // the row's glyphs joined
};

LcdCells VisibleCells(const DeviceState& state);

}  // namespace sim
