// Which of the display's 80 positions the 16x2 window shows, and where the
// cursor is.
#include <gtest/gtest.h>

#include "sim/view/lcd_cells.h"

namespace {

TEST(LcdCells, CursorAndBlinkFollowTheAddressInTheVisibleWindow) {
    struct {
        const char* name;
        std::uint8_t address;
        int shift;
        int row, column;  // -1: out of view
    } cases[] = {
        {"first cell", 0x00, 0, 0, 0},         {"line 2", 0x45, 0, 1, 5},
        {"last visible", 0x0F, 0, 0, 15},      {"past the window", 0x10, 0, -1, -1},
        {"shifted into view", 0x12, 4, 0, 14}, {"shifted out of view", 0x01, 2, -1, -1},
        {"wraps at 40", 0x27, 39, 0, 0},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        sim::BoardState s;
        s.displayOn = s.cursorOn = s.blinkOn = true;
        s.addressCounter = c.address;
        s.displayShift = c.shift;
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
    sim::BoardState s;
    s.displayOn = true;
    s.line1 =
        "\x5C\xB1\xDF"
        "C";
    s.line2 = std::string(16, 'x');
    sim::LcdCells cells = sim::VisibleCells(s);
    EXPECT_EQ(cells.Row(0), "¥ｱ°C            ");
    EXPECT_EQ(cells.Row(1), std::string(16, 'x'));
    EXPECT_FALSE(cells.cursor.has_value());

    s.displayOn = false;
    s.cursorOn = true;
    cells = sim::VisibleCells(s);
    EXPECT_EQ(cells.Row(0), "");
    EXPECT_FALSE(cells.cursor.has_value());
}

}  // namespace
