#include "cli/lcd_lines.h"
#include "board/translation.h"

#include <iterator>

std::vector<LcdLine> LcdLinesFromArguments(const std::vector<std::string>& args) {
    std::vector<LcdLine> lines;
    // The dialog's own conversion, so both send the same bytes.
    for (const std::string& arg : args) lines.push_back(LcdLineBytes(CodePointsFromUtf8(arg)));
    return lines;
}

std::vector<LcdLine> LcdLinesFromInput(std::istream& in) {
    std::string text{std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>()};
    if (!text.empty() && text.back() == '\n') {
        text.pop_back();
        if (!text.empty() && text.back() == '\r') text.pop_back();
    }
    return LcdTextLines(CodePointsFromUtf8(text));
}

LcdText PrepareLcdText(const std::vector<LcdLine>& lines) {
    LcdText out;
    for (std::size_t i = 0; i < 2 && i < lines.size(); ++i) {
        const std::string n = std::to_string(i + 1);
        if (lines[i].unmapped)
            out.warnings.push_back(TrFormat("line {0}: characters the LCD's code page lacks are sent as \"?\"", {n}));
        if (lines[i].cut)
            out.warnings.push_back(TrFormat("line {0} is longer than 40 bytes: only the first 40 are sent", {n}));
        out.lines[i] = lines[i].bytes;
    }
    if (lines.size() > 2)
        out.warnings.push_back(
            TrFormat("the LCD has two lines: {0} more line(s) of input not sent", {std::to_string(lines.size() - 2)}));
    return out;
}
