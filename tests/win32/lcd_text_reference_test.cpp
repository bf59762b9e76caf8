// The LCD text rule against Windows itself: an ANSI edit box converts with
// WideCharToMultiByte and best fit, which gives one "?" per UTF-16 unit
// where the rule gives one per character.
#include <gtest/gtest.h>

#include <windows.h>

#include "board/lcd_text.h"
#include "tests/support/hex_text.h"

TEST(LcdTextOnWindows, EveryCharacterAsWideCharToMultiByteGivesIt) {
    int differences = 0;
    for (char32_t ch = 0; ch <= 0x10FFFF; ++ch) {
        if (ch == 0xD800) ch = 0xE000;
        const std::wstring wide = ch < 0x10000 ? std::wstring(1, static_cast<wchar_t>(ch))
                                               : std::wstring{static_cast<wchar_t>(0xD800 + ((ch - 0x10000) >> 10)),
                                                              static_cast<wchar_t>(0xDC00 + ((ch - 0x10000) & 0x3FF))};
        char out[8];
        BOOL usedDefault = FALSE;
        const int length = WideCharToMultiByte(932, 0, wide.data(), static_cast<int>(wide.size()), out, sizeof out,
                                               nullptr, &usedDefault);
        const std::string expected = usedDefault ? "?" : std::string(out, length > 0 ? length : 0);
        const std::string actual = ToCodePage932(std::u32string(1, ch));
        if (actual != expected && ++differences <= 10) {
            ADD_FAILURE() << "U+" << std::hex << static_cast<unsigned>(ch) << ": " << hex_text::ToHex(actual)
                          << " instead of " << hex_text::ToHex(expected);
        }
    }
    EXPECT_EQ(differences, 0);
}
