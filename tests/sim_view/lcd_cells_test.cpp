// Which of the display's 80 positions the 16x2 window shows, and where the
// cursor is.
#include <gtest/gtest.h>

#include "sim/view/lcd_cells.h"

#include "sim/device_model.h"

namespace {

// Checks what sim::VisibleCells makes of a board state: the text of the two rows and where cursor
// and blink fall. Most states are filled in by hand, which isolates the mapping; the last test
// feeds instruction bytes to a sim::DeviceModel and maps the state that results.
TEST(LcdCells, CursorAndBlinkFollowTheAddressInTheVisibleWindow) {
    struct {
        const char* name;
        std::uint8_t address;
        int shift;
        int row, column;  // -1: out of view
        bool oneLine = false;
    } cases[] = {
        {"first cell", 0x00, 0, 0, 0},
        {"line 2", 0x45, 0, 1, 5},
        {"last visible", 0x0F, 0, 0, 15},
        {"past the window", 0x10, 0, -1, -1},
        {"shifted into view", 0x12, 4, 0, 14},
        {"shifted out of view", 0x01, 2, -1, -1},
        {"wraps at 40", 0x27, 39, 0, 0},
        // In one-line mode 0x00..0x4F is a single line of 80.
        {"one line: 0x40 is far along line 1", 0x40, 0, -1, -1, true},
        {"one line: past 40 shifted into view", 0x2A, 40, 0, 2, true},
        {"one line: wraps at 80", 0x4F, 79, 0, 0, true},
        {"one line: no line holds 0x50", 0x50, 0x50, -1, -1, true},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        sim::DeviceState s;
        // With display, cursor and blink all on, an absent position can only come from the address
        // lying outside the window.
        s.displayOn = s.cursorOn = s.blinkOn = true;
        s.addressCounter = c.address;
        // The expected column is the place in the line less the shift, wrapping at the line's
        // length: 0x12 is 18, less 4 gives 14, but 0x01 less 2 wraps to 39 of 40, beyond the 16
        // visible.
        s.displayShift = c.shift;
        s.twoLine = !c.oneLine;
        const sim::LcdCells cells = sim::VisibleCells(s);
        ASSERT_EQ(cells.cursor.has_value(), c.row >= 0);
        ASSERT_EQ(cells.blink.has_value(), c.row >= 0);
        if (c.row < 0) continue;
        EXPECT_EQ(cells.cursor->row, c.row);
        EXPECT_EQ(cells.cursor->column, c.column);
        EXPECT_EQ(cells.blink->column, c.column);
    }
}

TEST(LcdCells, GlyphsComeFromTheBoardsRomAndVanishWhenTheDisplayIsOff) {
    sim::DeviceState s;
    s.displayOn = true;
    // The literal is split because a hex escape swallows each hex digit after it, and C is one.
    s.line1 =
        "\x5C\xB1\xDF"
        "C";
    s.line2 = std::string(16, 'x');
    sim::LcdCells cells = sim::VisibleCells(s);
    EXPECT_EQ(cells.Row(0), "¥ｱ°C            ");
    EXPECT_EQ(cells.Row(1), std::string(16, 'x'));
    EXPECT_FALSE(cells.cursor.has_value());

    s.displayOn = false;
    // Switched on so that the missing cursor is due to the display being off.
    s.cursorOn = true;
    cells = sim::VisibleCells(s);
    EXPECT_EQ(cells.Row(0), "");
    EXPECT_FALSE(cells.cursor.has_value());
}

// The line mode the program sets reaches the cells from the board itself.
TEST(LcdCells, TheCursorFollowsTheControllersLineMode) {
    sim::DeviceModel board;
    auto instruction = [&](std::uint8_t i) {
        board.Feed(0xD7);
        board.Feed(i);
    };
    instruction(0x0E);
    instruction(0xC5);
    EXPECT_EQ(sim::VisibleCells(board.State()).cursor, std::optional(sim::LcdCells::Cell{1, 5}));

    instruction(0x30);  // one line: 0x45 is position 69
    instruction(0xC5);
    EXPECT_EQ(sim::VisibleCells(board.State()).cursor, std::nullopt);
    // Each 0x18 shifts the display left by one, so position 69 ends up in column 69 - 60 = 9.
    for (int i = 0; i < 60; ++i) instruction(0x18);
    EXPECT_EQ(sim::VisibleCells(board.State()).cursor, std::optional(sim::LcdCells::Cell{0, 9}));
}

}  // namespace
