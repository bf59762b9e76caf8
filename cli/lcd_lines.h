#pragma once
// The two LCD lines from the command line or standard input, as bytes for
// the board, with what the user must be told about them.
#include <array>
#include <istream>
#include <string>
#include <vector>

#include "board/lcd_text.h"

// Of a 40-byte line the module shows this many columns.
inline constexpr std::size_t kLcdVisibleColumns = 16;

// Input read for lcd -: at most two lines, and never more than this many bytes.
inline constexpr std::size_t kLcdInputLimit = 4096;

struct LcdInput {
    std::string text;   // UTF-8, up to the end of the second line
    bool more = false;  // more input was there already after it
};

struct LcdText {
    std::array<std::string, 2> lines;  // code page 932 bytes, at most 40 each
    std::vector<std::string> warnings;
};

// The first two lines of in, without waiting for its end or for more. For
// std::cin, unsync it from stdio first: only its own buffer tells what is
// waiting.
LcdInput ReadLcdInput(std::istream& in);

// Each argument (UTF-8) is one line.
std::vector<std::u32string> LcdLinesFromArguments(const std::vector<std::string>& args);

// The lines of the input by the dialog's rule; the line break that ends the
// last line does not start another.
std::vector<std::u32string> LcdLinesFromInput(const LcdInput& input);

// The first two lines (missing ones are empty) in the dialog's code page, cut
// to 40 bytes at a whole character; the rest are not sent. moreInput: input
// went on after them.
LcdText PrepareLcdText(const std::vector<std::u32string>& lines, bool moreInput = false);
