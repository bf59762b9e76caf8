#pragma once
// LCD text as the board receives it: bytes in code page 932.
#include <string>

#include <wx/string.h>

// The text in code page 932, converted one character at a time so that a
// character the code page lacks becomes "?" and the rest is kept, as an ANSI
// edit box would give it.
std::string ToCodePage932(const wxString& text);

// One LCD line: the first LCD_LINE_MAX bytes of the line in code page 932.
// A double-byte character that straddles the limit is cut in two.
std::string LcdLineBytes(const wxString& line);
