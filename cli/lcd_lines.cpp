#include "cli/lcd_lines.h"

#include "board/board_link.h"

std::vector<std::string> ReadLcdInput(std::istream& in) {
    std::vector<std::string> lines;
    std::string line;
    while (std::getline(in, line)) {
        if (!line.empty() && line.back() == '\r') line.pop_back();
        lines.push_back(line);
    }
    return lines;
}

LcdText PrepareLcdText(const std::vector<std::string>& text) {
    LcdText out;
    for (std::size_t i = 0; i < 2 && i < text.size(); ++i) {
        // PENDING: the shared code page 932 conversion.
        std::string bytes = text[i];
        const std::string n = std::to_string(i + 1);
        if (bytes.size() > LCD_LINE_MAX) {
            out.warnings.push_back("line " + n + " is " + std::to_string(bytes.size()) +
                                   " bytes long: only the first 40 are sent");
            bytes.resize(LCD_LINE_MAX);
        }
        out.lines[i] = bytes;
    }
    if (text.size() > 2)
        out.warnings.push_back("the LCD has two lines: " + std::to_string(text.size() - 2) +
                               " more line(s) of input not sent");
    return out;
}
