#pragma once
// The two LCD lines from the command line or standard input, as bytes for
// the board, with what the user must be told about them.
#include <array>
#include <istream>
#include <string>
#include <vector>

struct LcdText {
    std::array<std::string, 2> lines;  // code page 932 bytes, at most 40 each
    std::vector<std::string> warnings;
};

// Every line of the input (UTF-8), without its line break.
std::vector<std::string> ReadLcdInput(std::istream& in);

// text[0] and text[1] (UTF-8; missing ones are empty) converted as the
// dialog converts its box; later lines are not sent and warned about.
LcdText PrepareLcdText(const std::vector<std::string>& text);
