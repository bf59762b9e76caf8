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
        // Until the dialog's code page conversion is shared, only ASCII
        // goes through as it is.
        std::string bytes;
        bool unmapped = false;
        for (const char c : text[i]) {
            const auto u = static_cast<unsigned char>(c);
            if (u < 0x80) bytes += c;
            else if ((u & 0xC0) != 0x80) { bytes += '?'; unmapped = true; }
        }
        const std::string n = std::to_string(i + 1);
        if (unmapped) out.warnings.push_back("line " + n + ": characters the LCD cannot show are sent as \"?\"");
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
