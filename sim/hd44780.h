#pragma once
// A model of the HD44780 character-LCD controller as the board wires it:
// 8-bit bus, 16 visible columns, instruction and data writes only.
#include <array>
#include <cstdint>
#include <optional>
#include <string>

namespace sim {

// A visible character cell of the module: row 0 or 1, column 0..15.
struct DisplayCell {
    int row = 0, column = 0;
    friend bool operator==(const DisplayCell&, const DisplayCell&) = default;
};

class Hd44780 {
public:
    static constexpr int kColumns = 16;
    static constexpr std::size_t kDdramSize = 128;  // address space of the counter
    static constexpr std::size_t kCgramSize = 64;

    // How display RAM is laid out on the lines: in two-line mode two lines
    // of 40 from 0x00 and 0x40, in one-line mode one line of 80 from 0x00.
    // The module shows kColumns of each line from the display shift on.
    static int LineLength(bool twoLine) { return twoLine ? 40 : 80; }
    struct LinePosition {
        int row = 0, position = 0;  // position 0..LineLength-1
    };
    // The line and position an address is shown at; nullopt for an address
    // no line holds.
    static std::optional<LinePosition> PositionOf(std::uint8_t address, bool twoLine);
    // The address the cell shows; row 1 is not shown in one-line mode.
    static std::uint8_t AddressAt(DisplayCell cell, int shift, bool twoLine);
    // The cell that shows the address; nullopt outside the visible window.
    static std::optional<DisplayCell> CellOf(std::uint8_t address, int shift, bool twoLine);

    // The state the board's firmware leaves after its start-up sequence:
    // function set 0x38 (8-bit, two lines), display off 0x08, clear 0x01,
    // entry mode 0x06. The display stays off until the program's first update
    // sends 0x0E; the firmware does not switch it on itself, which is why every
    // update begins with that instruction.
    Hd44780();

    void Instruction(std::uint8_t instruction);
    void Data(std::uint8_t value);  // to DDRAM or CGRAM, whichever was addressed last

    // The kColumns characters the module shows on row 0 or 1, display shift
    // applied. Row 1 is blank in one-line mode.
    std::string Line(int row) const;

    const std::array<std::uint8_t, kDdramSize>& Ddram() const { return ddram_; }
    const std::array<std::uint8_t, kCgramSize>& Cgram() const { return cgram_; }
    std::uint8_t AddressCounter() const { return address_; }
    bool CgramSelected() const { return cgramSelected_; }
    bool DisplayOn() const { return displayOn_; }
    bool CursorOn() const { return cursorOn_; }
    bool BlinkOn() const { return blinkOn_; }
    bool Increment() const { return increment_; }
    bool ShiftOnWrite() const { return shiftOnWrite_; }
    bool TwoLine() const { return twoLine_; }
    int DisplayShift() const { return shift_; }  // columns the window has moved right, 0..39 (0..79 one-line)

private:
    void StepAddress(bool forward);
    void ShiftDisplay(bool left);

    std::array<std::uint8_t, kDdramSize> ddram_{};
    std::array<std::uint8_t, kCgramSize> cgram_{};
    std::uint8_t address_ = 0;
    bool cgramSelected_ = false;
    bool displayOn_ = false, cursorOn_ = false, blinkOn_ = false;
    bool increment_ = true, shiftOnWrite_ = false;
    bool twoLine_ = true;
    int shift_ = 0;
};

}  // namespace sim
