/*
 * Converts text to code page 932 and limits an LCD line by its converted bytes, not its
 * characters.
 */
#include "app/lcd_text.h"

#include <wx/strconv.h>

#include "board/board_link.h"

std::string ToCodePage932(const wxString& text) {
    // glibc's SHIFT_JIS rejects characters that code page 932 has.
    static const wxCSConv cp932("CP932");
    std::string bytes;
    bytes.reserve(text.length());
    for (wxUniChar ch : text) {
        const wxString one(ch);
        const wxCharBuffer converted = one.mb_str(cp932);
        // An empty result means the conversion failed: "A", an unmappable character and "B" become
        // "A?B".
        if (converted.length() == 0) {
            bytes += '?';
        } else {
            bytes.append(converted.data(), converted.length());
        }
    }
    return bytes;
}

std::string LcdLineBytes(const wxString& line) {
    std::string bytes = ToCodePage932(line);
    if (bytes.size() > LCD_LINE_MAX) bytes.resize(LCD_LINE_MAX);
    return bytes;
}
