/*
 * Keeps the controller's registers and memory and works out which characters are visible.
 * Instruction and Data change the state; Line reads display RAM through AddressAt, which applies
 * the shift and the line mode. The address counter serves both memories, and cgramSelected_ tells
 * which one it points into.
 */
#include "sim/hd44780.h"

namespace sim {
namespace {

constexpr int kLineStart[] = {0x00, 0x40};

}  // namespace

std::uint8_t Hd44780::AddressAt(DisplayCell cell, int shift, bool twoLine) {
    const int n = LineLength(twoLine);
    // The second modulo keeps the result positive for negative sums. In two-line mode column 15
    // with shift 30 gives 45, which wraps to position 5, or address 0x45 on row 1.
    const int position = ((cell.column + shift) % n + n) % n;
    return static_cast<std::uint8_t>(kLineStart[cell.row] + position);
}

std::optional<Hd44780::LinePosition> Hd44780::PositionOf(std::uint8_t address, bool twoLine) {
    // In two-line mode 0x28 to 0x3F and 0x68 to 0x7F belong to no line. In one-line mode 0x40 is
    // simply position 64 of row 0.
    for (int row = 0; row < (twoLine ? 2 : 1); ++row) {
        const int position = address - kLineStart[row];
        if (position >= 0 && position < LineLength(twoLine)) return LinePosition{row, position};
    }
    return std::nullopt;
}

std::optional<DisplayCell> Hd44780::CellOf(std::uint8_t address, int shift, bool twoLine) {
    const auto at = PositionOf(address, twoLine);
    if (!at) return std::nullopt;
    const int n = LineLength(twoLine);
    // Undoes AddressAt: position 5 with shift 30 gives -25, which wraps to column 15.
    const int column = ((at->position - shift) % n + n) % n;
    if (column >= kColumns) return std::nullopt;
    return DisplayCell{at->row, column};
}

Hd44780::Hd44780() {
    Instruction(0x38);
    Instruction(0x08);
    Instruction(0x01);
    Instruction(0x06);
}

// The highest set bit selects the instruction and the bits below it are its operands, so the tests
// must run from the top down. 0x38 stops at 0x20 and its 0x08 bit then means two lines; 0xC0 sets
// address 0x40. Zero does nothing.
void Hd44780::Instruction(std::uint8_t in) {
    if (in & 0x80) {
        address_ = in & 0x7F;
        cgramSelected_ = false;
    } else if (in & 0x40) {
        address_ = in & 0x3F;
        cgramSelected_ = true;
    } else if (in & 0x20) {
        // The data-length and font bits change nothing the board can show.
        twoLine_ = (in & 0x08) != 0;
    } else if (in & 0x10) {
        const bool display = (in & 0x08) != 0;
        const bool right = (in & 0x04) != 0;
        if (display)
            ShiftDisplay(!right);
        else
            StepAddress(right);
    } else if (in & 0x08) {
        displayOn_ = (in & 0x04) != 0;
        cursorOn_ = (in & 0x02) != 0;
        blinkOn_ = (in & 0x01) != 0;
    } else if (in & 0x04) {
        increment_ = (in & 0x02) != 0;
        shiftOnWrite_ = (in & 0x01) != 0;
    } else if (in & 0x02) {
        address_ = 0;
        cgramSelected_ = false;
        shift_ = 0;
    } else if (in & 0x01) {
        ddram_.fill(0x20);
        address_ = 0;
        cgramSelected_ = false;
        shift_ = 0;
        increment_ = true;  // the controller resets I/D, not S
    }
}

void Hd44780::Data(std::uint8_t value) {
    if (cgramSelected_) {
        cgram_[address_ & 0x3F] = value;
        // The counter wraps within the 64 bytes, and the return below keeps character-pattern
        // writes from shifting the display.
        address_ = (address_ + (increment_ ? 1 : -1)) & 0x3F;
        return;
    }
    ddram_[address_ & 0x7F] = value;
    StepAddress(increment_);
    // The window moves the same way as the address, so the cursor stays in its visible column
    // while the text slides.
    if (shiftOnWrite_) ShiftDisplay(increment_);
}

void Hd44780::StepAddress(bool forward) {
    if (cgramSelected_) {
        address_ = (address_ + (forward ? 1 : -1)) & 0x3F;
        return;
    }
    if (twoLine_) {
        // The end of one line leads to the start of the other: 0x27 to 0x40 and 0x67 to 0x00,
        // reversed when stepping back.
        if (forward)
            address_ = address_ == 0x27 ? 0x40 : address_ == 0x67 ? 0x00 : (address_ + 1) & 0x7F;
        else
            address_ = address_ == 0x40 ? 0x27 : address_ == 0x00 ? 0x67 : (address_ - 1) & 0x7F;
    } else {
        if (forward)
            address_ = address_ >= 0x4F ? 0x00 : address_ + 1;
        else
            address_ = address_ == 0x00 ? 0x4F : address_ - 1;
    }
}

void Hd44780::ShiftDisplay(bool left) {
    const int n = LineLength(twoLine_);
    // Adding n - 1 steps back by one without going negative: a right shift from 0 gives 39 in
    // two-line mode.
    shift_ = (shift_ + (left ? 1 : n - 1)) % n;
}

std::string Hd44780::Line(int row) const {
    std::string out;
    out.reserve(kColumns);
    for (int c = 0; c < kColumns; ++c) {
        if (!twoLine_ && row != 0) {
            out += ' ';
            continue;
        }
        out += static_cast<char>(ddram_[AddressAt({row, c}, shift_, twoLine_)]);
    }
    return out;
}

}  // namespace sim
