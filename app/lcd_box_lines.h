#pragma once
// The LCD box's lines as the board receives them.
#include <vector>

#include "board/lcd_text.h"

class wxTextCtrl;

// The box's lines with the same line breaks on every platform: a lone CR
// stays inside its line, as in a Windows edit box.
std::vector<LcdLine> LcdBoxLines(const wxTextCtrl& box);
