/*
 * Turns arguments or standard input into the two byte strings that RunLcd sends. Both sources
 * become lists of UTF-32 lines and meet in PrepareLcdText, which converts, cuts and collects the
 * warnings. Nothing is printed or refused here: the caller shows the warnings and sends the text
 * anyway.
 */
#include "cli/lcd_lines.h"
#include "res/translation.h"

#include "board/board_link.h"

LcdInput ReadLcdInput(std::istream& in) {
    LcdInput input;
    int breaks = 0;
    std::streambuf* buf = in.rdbuf();
    // Goes byte by byte through the stream's buffer, so nothing past the second line break is
    // taken and no read waits for a third line.
    while (breaks < 2 && input.text.size() < kLcdInputLimit) {
        const auto c = buf->sbumpc();
        if (c == std::char_traits<char>::eof()) return input;
        input.text.push_back(std::char_traits<char>::to_char_type(c));
        if (c == '\n') ++breaks;
    }
    // Only what is there already: input kept open (a typist, a script that
    // sleeps) must not hold the command after its two lines.
    input.more = buf->in_avail() > 0;
    return input;
}

std::vector<std::u32string> LcdLinesFromArguments(const std::vector<std::string>& args) {
    std::vector<std::u32string> lines;
    for (const std::string& arg : args) lines.push_back(CodePointsFromUtf8(arg));
    return lines;
}

std::vector<std::u32string> LcdLinesFromInput(const LcdInput& input) {
    std::string text = input.text;
    // "one\ntwo\n" becomes "one\ntwo", and "\r\n" goes as a pair. Just one break is dropped, so
    // "one\n\n" keeps the break before its empty second line.
    if (!text.empty() && text.back() == '\n') {
        text.pop_back();
        if (!text.empty() && text.back() == '\r') text.pop_back();
    }
    return SplitLcdText(CodePointsFromUtf8(text));
}

namespace {

struct LineBytes {
    std::string bytes;
    bool unmapped = false, cut = false;
    int doubleByte = 0;  // characters sent as two bytes
};

// Character by character, so that the 40-byte limit never falls inside one.
LineBytes LineInCodePage(const std::u32string& line) {
    LineBytes out;
    for (const char32_t ch : line) {
        const std::string code = ToCodePage932(std::u32string_view(&ch, 1), &out.unmapped);
        // With a limit of 40 and 39 bytes taken, a two-byte character would make 41, so the line
        // ends at 39. The loop stops there, even if a later one-byte character would fit.
        if (out.bytes.size() + code.size() > LCD_LINE_MAX) {
            out.cut = true;
            break;
        }
        out.bytes += code;
        // Counted after the limit check, so a character that was cut off is not included.
        if (code.size() > 1) ++out.doubleByte;
    }
    return out;
}

}  // namespace

LcdText PrepareLcdText(const std::vector<std::u32string>& lines, bool moreInput) {
    LcdText out;
    // A line that is not given leaves its entry as the empty string.
    for (std::size_t i = 0; i < 2 && i < lines.size(); ++i) {
        const std::string n = std::to_string(i + 1);
        const LineBytes line = LineInCodePage(lines[i]);
        if (line.unmapped)
            out.warnings.push_back(TrFormat("line {0}: characters the LCD's code page lacks are sent as \"?\"", {n}));
        if (line.doubleByte > 0)
            out.warnings.push_back(TrFormat("line {0}: {1} double-byte character(s): the LCD has only half-width "
                                            "characters and shows each as two others",
                                            {n, std::to_string(line.doubleByte)}));
        if (line.cut)
            out.warnings.push_back(TrFormat(
                "line {0} is longer than {1} bytes: only the first {1} are sent, up to the last whole character",
                {n, std::to_string(LCD_LINE_MAX)}));
        // Bytes stand for columns, since the LCD shows a double-byte character as two.
        if (line.bytes.size() > kLcdVisibleColumns)
            out.warnings.push_back(
                TrFormat("line {0} takes {1} columns: the LCD keeps {3} a line but shows only the first {2}",
                         {n, std::to_string(line.bytes.size()), std::to_string(kLcdVisibleColumns),
                          std::to_string(LCD_LINE_MAX)}));
        out.lines[i] = line.bytes;
    }
    if (moreInput)
        out.warnings.push_back(TrFormat("the LCD has two lines: input after the second line (or past {0} bytes) is "
                                        "not read",
                                        {std::to_string(kLcdInputLimit)}));
    return out;
}
