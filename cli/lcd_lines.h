#pragma once
// The two LCD lines from the command line or standard input, as bytes for
// the board, with what the user must be told about them.
#include <array>
#include <istream>
#include <string>
#include <vector>

#include "board/lcd_text.h"

struct LcdText {
    std::array<std::string, 2> lines;  // code page 932 bytes, at most 40 each
    std::vector<std::string> warnings;
};

// Each argument (UTF-8) is one line.
std::vector<LcdLine> LcdLinesFromArguments(const std::vector<std::string>& args);

// The lines of standard input (UTF-8) by the dialog's rule; the line break
// that ends the last line does not start another.
std::vector<LcdLine> LcdLinesFromInput(std::istream& in);

// The first two lines (missing ones are empty); the rest are not sent.
LcdText PrepareLcdText(const std::vector<LcdLine>& lines);
