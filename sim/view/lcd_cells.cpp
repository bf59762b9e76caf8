/*
 * Maps the board's two text lines to the glyphs of the visible cells and places the cursor and
 * blink marks, working only from the state it is given.
 */
#include "sim/view/lcd_cells.h"

#include "sim/hd44780.h"
#include "sim/lcd_charset.h"

namespace sim {

std::string LcdCells::Row(int row) const {
    std::string out;
    for (const std::string& g : glyphs[static_cast<std::size_t>(row)]) out += g;
    return out;
}

LcdCells VisibleCells(const DeviceState& state) {
    LcdCells cells;
    if (!state.displayOn) return cells;
    const std::string* lines[LcdCells::kRows] = {&state.line1, &state.line2};
    for (int r = 0; r < LcdCells::kRows; ++r) {
        for (int c = 0; c < LcdCells::kColumns; ++c) {
            const std::size_t i = static_cast<std::size_t>(c);
            // Columns past the end of a line are treated as spaces.
            const auto code = i < lines[r]->size() ? static_cast<std::uint8_t>((*lines[r])[i]) : std::uint8_t{' '};
            cells.glyphs[static_cast<std::size_t>(r)][i] = LcdCharacterUtf8(code);
        }
    }
    // Cursor and blink mark the same cell; the display shift can put it out of view, which leaves
    // both unset.
    const auto at = Hd44780::CellOf(state.addressCounter, state.displayShift, state.twoLine);
    if (state.cursorOn) cells.cursor = at;
    if (state.blinkOn) cells.blink = at;
    return cells;
}

}  // namespace sim
