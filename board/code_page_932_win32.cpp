/*
 * Looks up one character through WideCharToMultiByte and gives nothing when the system had to fall
 * back on its default character.
 */
#include "board/code_page_932.h"

#include <windows.h>

std::optional<std::string> CodePage932Code(char32_t ch) {
    wchar_t wide[2];
    int units = 1;
    if (ch >= 0x10000) {
        // U+1F600 leaves v = 0xF600 and becomes the pair 0xD83D, 0xDE00.
        const char32_t v = ch - 0x10000;
        wide[0] = static_cast<wchar_t>(0xD800 + (v >> 10));
        wide[1] = static_cast<wchar_t>(0xDC00 + (v & 0x3FF));
        units = 2;
    } else {
        wide[0] = static_cast<wchar_t>(ch);
    }
    char out[8];
    BOOL usedDefault = FALSE;
    const int length =
        WideCharToMultiByte(932, WC_NO_BEST_FIT_CHARS, wide, units, out, sizeof out, nullptr, &usedDefault);
    if (length <= 0 || usedDefault) return std::nullopt;
    return std::string(out, length);
}
