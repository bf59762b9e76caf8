/*
 * Drives the Hd44780 display model with instruction and data bytes, then reads back the visible
 * rows, the address counter, the character memory and the mode flags. Most behaviour is written as
 * a table of bus writes that Apply plays in order on a fresh display. The static functions that
 * map addresses to line positions and screen cells are checked apart from any display, since they
 * take the shift and the line mode as arguments.
 */
#include "sim/hd44780.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "res/string_table.h"

namespace {

using sim::Hd44780;

// One bus write: an instruction, or a run of characters.
struct Op {
    bool data;
    // Used as a byte container. Where char is signed, codes from 0x80 up are held as negative
    // values, so Apply casts them back: 0xC0 is stored as -64.
    std::string bytes;
};
// Built by count, so an instruction byte of zero would still be one byte long.
Op I(std::uint8_t instruction) { return {false, std::string(1, static_cast<char>(instruction))}; }
Op D(std::string text) { return {true, std::move(text)}; }

// Order matters, because each write depends on the address, entry mode and shift left by those
// before it.
void Apply(Hd44780& lcd, const std::vector<Op>& ops) {
    for (const Op& op : ops)
        for (char c : op.bytes) {
            if (op.data)
                lcd.Data(static_cast<std::uint8_t>(c));
            else
                lcd.Instruction(static_cast<std::uint8_t>(c));
        }
}

TEST(Hd44780, StartsAsTheFirmwareLeavesIt) {
    Hd44780 lcd;
    EXPECT_FALSE(lcd.DisplayOn());
    // The controller's own power-on reset selects one line; the model starts in two-line mode
    // instead.
    EXPECT_TRUE(lcd.TwoLine());
    EXPECT_TRUE(lcd.Increment());
    EXPECT_FALSE(lcd.ShiftOnWrite());
    EXPECT_EQ(lcd.AddressCounter(), 0);
    EXPECT_EQ(lcd.Line(0), std::string(16, ' '));
    EXPECT_EQ(lcd.Line(1), std::string(16, ' '));
}

struct Case {
    const char* name;
    std::vector<Op> ops;
    // The counter after the last write, which also catches moves outside the visible columns.
    // After a CGRAM address instruction it counts in CGRAM: 0x48 selects 0x08, and three writes
    // bring it to 0x0B.
    std::uint8_t address;
    // The 16 visible columns, padding included. Text can be stored and still not show here, since
    // a line in two-line mode holds 40 characters.
    std::string line1, line2;
    friend void PrintTo(const Case& c, std::ostream* os) { *os << c.name; }
};

class Hd44780Cases : public testing::TestWithParam<Case> {};

// In SetDdramAddress, 0x85 selects address 5, so "ab" fills columns 5 and 6. 0xC3 is 0x80 plus
// 0x43, which puts "c" in column 3 of the second row and leaves the counter at 0x44.
TEST_P(Hd44780Cases, ShowsWhatTheInstructionsWrote) {
    const Case& c = GetParam();
    Hd44780 lcd;
    Apply(lcd, c.ops);
    EXPECT_EQ(lcd.AddressCounter(), c.address);
    EXPECT_EQ(lcd.Line(0), c.line1);
    EXPECT_EQ(lcd.Line(1), c.line2);
}

const std::string k40(40, 'x');

// Two cases are easier to follow with their numbers. EntryShiftScrolls writes at 0x10 to 0x12 and
// each write moves the window one place left, so after three it starts at address 3 and "abc"
// lands in columns 13 to 15. DecrementWrapsFromLine1ToLine2End writes "a" at 0x00, steps back to
// 0x67 for "b", which is out of view, and stops at 0x66.
INSTANTIATE_TEST_SUITE_P(
    Instructions, Hd44780Cases,
    testing::Values(
        Case{"Greeting",
             {I(0x01), I(0x0E), D(std::string(res::kGreetingLine1)), I(0xC0), D(std::string(res::kGreetingLine2))},
             0x50,
             std::string(res::kGreetingLine1),
             std::string(res::kGreetingLine2)},
        Case{"SetDdramAddress", {I(0x85), D("ab"), I(0xC3), D("c")}, 0x44, "     ab         ", "   c            "},
        // Past 0x27 the counter jumps to the start of line 2.
        Case{"Line1RunsIntoLine2", {D(std::string(40, '-')), D("AB")}, 0x42, std::string(16, '-'), "AB              "},
        // Past 0x67 it wraps to the start of line 1.
        Case{"Line2WrapsToLine1",
             {I(0xC0), D(std::string(40, '=')), D("Z")},
             0x01,
             "Z               ",
             std::string(16, '=')},
        Case{"ClearBlanksAndHomes",
             {D("hello"), I(0xC0), D("there"), I(0x01)},
             0x00,
             std::string(16, ' '),
             std::string(16, ' ')},
        // Clear also puts the entry mode back to increment.
        Case{"ClearRestoresIncrement", {I(0x04), I(0x01), D("ab")}, 0x02, "ab              ", std::string(16, ' ')},
        Case{"HomeKeepsText", {D("abc"), I(0x02), D("X")}, 0x01, "Xbc             ", std::string(16, ' ')},
        Case{"DecrementWritesLeftwards", {I(0x04), I(0x83), D("abc")}, 0x00, " cba            ", std::string(16, ' ')},
        Case{"DecrementWrapsFromLine1ToLine2End",
             {I(0x04), I(0x80), D("ab")},
             0x66,
             "a               ",
             std::string(16, ' ')},
        Case{"CursorShiftMovesAddressOnly",
             {D("ab"), I(0x10), I(0x10), I(0x14), D("X")},
             0x02,
             "aX              ",
             std::string(16, ' ')},
        Case{"DisplayShiftLeftMovesWindow",
             {D("0123456789ABCDEFGH"), I(0x18), I(0x18)},
             0x12,
             "23456789ABCDEFGH",
             std::string(16, ' ')},
        // The window wraps: shifted right once, column 0 shows address 0x27.
        Case{"DisplayShiftRightWraps",
             {I(0xA7), D("R"), I(0x80), D("ab"), I(0x1C)},
             0x02,
             "Rab             ",
             std::string(16, ' ')},
        Case{"HomeUndoesShift",
             {D("0123456789ABCDEFGH"), I(0x18), I(0x02)},
             0x00,
             "0123456789ABCDEF",
             std::string(16, ' ')},
        // Entry mode with shift: the cursor stays put on screen, the text scrolls.
        Case{"EntryShiftScrolls",
             {I(0x07), I(0x90), D("abc")},
             0x13,
             std::string(13, ' ') + "abc",
             std::string(16, ' ')},
        Case{"DisplayControlKeepsText", {D("on"), I(0x08), I(0x0C)}, 0x02, "on              ", std::string(16, ' ')},
        Case{"CgramWritesLeaveDdram",
             {D("a"), I(0x48), D("\x1f\x11"), D("z")},
             0x0B,
             "a               ",
             std::string(16, ' ')},
        Case{"DdramAfterCgram", {I(0x40), D("\x01"), I(0x81), D("k")}, 0x02, " k              ", std::string(16, ' ')},
        // One-line mode: a single 80-character line, the second row dark.
        Case{"OneLineMode",
             {I(0x30), I(0xCF), D("p"), I(0x80), D("q")},
             0x01,
             "q               ",
             std::string(16, ' ')}),
    [](const testing::TestParamInfo<Case>& caseInfo) { return std::string(caseInfo.param.name); });

TEST(Hd44780, DisplayControlBits) {
    struct Bits {
        std::uint8_t instruction;
        bool on, cursor, blink;
    };
    // The instruction is 0x08 plus 4 for display, 2 for cursor and 1 for blink, so 0x0E is display
    // and cursor. 0x09 shows that blink is recorded even while the display is off.
    for (const Bits b : {Bits{0x08, false, false, false}, Bits{0x0C, true, false, false}, Bits{0x0E, true, true, false},
                         Bits{0x0F, true, true, true}, Bits{0x09, false, false, true}}) {
        Hd44780 lcd;
        lcd.Instruction(b.instruction);
        // The cast to int prints a number; a uint8_t would be streamed as a character.
        EXPECT_EQ(lcd.DisplayOn(), b.on) << std::hex << int(b.instruction);
        EXPECT_EQ(lcd.CursorOn(), b.cursor) << std::hex << int(b.instruction);
        EXPECT_EQ(lcd.BlinkOn(), b.blink) << std::hex << int(b.instruction);
    }
}

TEST(Hd44780, CgramContentAndAddressWrap) {
    Hd44780 lcd;
    lcd.Instruction(0x7F);  // CGRAM address 0x3F
    lcd.Data(0x15);
    // The counter wraps inside the 64 bytes of CGRAM, from 0x3F to 0x00, so this byte lands at the
    // start and leaves the counter at 1.
    lcd.Data(0x0A);
    EXPECT_TRUE(lcd.CgramSelected());
    EXPECT_EQ(lcd.Cgram()[0x3F], 0x15);
    EXPECT_EQ(lcd.Cgram()[0x00], 0x0A);
    EXPECT_EQ(lcd.AddressCounter(), 0x01);
}

// With two lines, addresses run from 0x00 to 0x27 and from 0x40 to 0x67, and the gaps belong to no
// line. With one line they run unbroken from 0x00 to 0x4F, so 0x40 is position 64 of row 0.
TEST(Hd44780, LinePositionsOfAddressesInEitherMode) {
    const struct {
        bool twoLine;
        std::uint8_t address;
        int row, position;  // -1: no line holds it
    } cases[] = {
        {true, 0x00, 0, 0},   {true, 0x27, 0, 39},  {true, 0x28, -1, -1},  {true, 0x3F, -1, -1}, {true, 0x40, 1, 0},
        {true, 0x67, 1, 39},  {true, 0x68, -1, -1}, {true, 0x7F, -1, -1},  {false, 0x00, 0, 0},  {false, 0x28, 0, 40},
        {false, 0x40, 0, 64}, {false, 0x4F, 0, 79}, {false, 0x50, -1, -1},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(testing::Message() << (c.twoLine ? "two-line " : "one-line ") << std::hex << int(c.address));
        const auto at = Hd44780::PositionOf(c.address, c.twoLine);
        ASSERT_EQ(at.has_value(), c.row >= 0);
        // Nothing to compare when no line holds the address.
        if (!at) continue;
        EXPECT_EQ(at->row, c.row);
        EXPECT_EQ(at->position, c.position);
    }
}

// The cell code finds the cursor by CellOf, Line() reads by AddressAt: each
// visible cell must be where the other puts it, at every shift.
TEST(Hd44780, EveryVisibleCellMapsToItsAddressAndBack) {
    for (bool twoLine : {true, false}) {
        const int n = Hd44780::LineLength(twoLine);
        // At some shifts the 16-column window crosses the end of the line, so both functions have
        // to wrap in the same way.
        for (int shift = 0; shift < n; ++shift)
            for (int row = 0; row < (twoLine ? 2 : 1); ++row)
                for (int column = 0; column < Hd44780::kColumns; ++column) {
                    const sim::DisplayCell cell{row, column};
                    const std::uint8_t address = Hd44780::AddressAt(cell, shift, twoLine);
                    ASSERT_EQ(Hd44780::CellOf(address, shift, twoLine), std::optional(cell))
                        << twoLine << " shift " << shift << " row " << row << " column " << column;
                }
    }
}

TEST(Hd44780, FunctionSetBackToTwoLines) {
    Hd44780 lcd;
    lcd.Instruction(0x30);
    lcd.Instruction(0x38);
    lcd.Instruction(0xA7);
    lcd.Data('e');
    // 0xA7 selects address 0x27. Only two-line mode jumps from there to 0x40; one-line mode would
    // go on to 0x28.
    EXPECT_EQ(lcd.AddressCounter(), 0x40);
}

}  // namespace
