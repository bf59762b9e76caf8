#pragma once
// LCD text as the board receives it: bytes in code page 932, at most
// LCD_LINE_MAX a line. The same text gives the same bytes on every platform;
// the reference is what a Windows ANSI edit box on a Japanese system holds.
#include <string>
#include <string_view>
#include <vector>

// Code points of UTF-8 text; each malformed sequence becomes U+FFFD.
std::u32string CodePointsFromUtf8(std::string_view text);

// Code points of wide text (UTF-16 or UTF-32, as wchar_t is); a lone
// surrogate becomes U+FFFD.
std::u32string CodePointsFromWide(std::wstring_view text);

// The text in code page 932, one character at a time: the code page's own
// code, else Windows' best fit for it (é as "e", ¥ as 0x5C), else one "?".
// Sets *unmapped when a "?" stands for a character.
std::string ToCodePage932(std::u32string_view text, bool* unmapped = nullptr);

struct LcdLine {
    std::string bytes;      // at most LCD_LINE_MAX
    bool unmapped = false;  // a character had no code and went as "?"
    bool cut = false;       // the line was longer than LCD_LINE_MAX bytes
};

// One line, without line break, as sent: its first LCD_LINE_MAX bytes. A
// double-byte character that straddles the limit is cut in two.
LcdLine LcdLineBytes(std::u32string_view line);

// The text of each line of a text box's text, by the rule of LcdTextLines.
std::vector<std::u32string> SplitLcdText(std::u32string_view text);

// The lines of a text box's text. LF and CR LF end a line; a lone CR does
// not (an edit box shows it inside the line) and goes as its byte, 0x0D.
// Empty text is one empty line.
std::vector<LcdLine> LcdTextLines(std::u32string_view text);
