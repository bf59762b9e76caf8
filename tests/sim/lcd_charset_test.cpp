/*
 * Checks the UTF-8 text given for display character codes, first for chosen codes, then for all
 * 256, then for a whole row.
 */
#include "sim/lcd_charset.h"

#include <gtest/gtest.h>

namespace {

TEST(LcdCharset, RendersTheJapaneseRom) {
    struct Glyph {
        std::uint8_t code;
        const char* utf8;
    };
    for (const Glyph g : {Glyph{0x41, "A"}, Glyph{0x20, " "}, Glyph{0x7D, "}"}, Glyph{0x5C, "¥"}, Glyph{0x7E, "→"},
                          Glyph{0x7F, "←"}, Glyph{0xA1, "｡"}, Glyph{0xB1, "ｱ"}, Glyph{0xDD, "ﾝ"}, Glyph{0xDE, "ﾞ"},
                          Glyph{0xDF, "°"}, Glyph{0xE0, "α"}, Glyph{0xE4, "μ"}, Glyph{0xF4, "Ω"}, Glyph{0xF7, "π"},
                          Glyph{0xFC, "円"}, Glyph{0xFF, "█"}, Glyph{0x00, "▒"}, Glyph{0x80, " "}})
        EXPECT_EQ(sim::LcdCharacterUtf8(g.code), g.utf8) << std::hex << int(g.code);
}

TEST(LcdCharset, EveryCodeIsOneValidGlyph) {
    // An int, because a uint8_t could not reach 256 and the loop would not end.
    for (int code = 0; code < 256; ++code) {
        const std::string s = sim::LcdCharacterUtf8(static_cast<std::uint8_t>(code));
        ASSERT_FALSE(s.empty()) << code;
        ASSERT_NE(s[0], '\0') << code;
    }
}

TEST(LcdCharset, RendersARow) {
    // The literal is split because a hex escape takes every hex digit after it, and the C would
    // become part of \xDF.
    EXPECT_EQ(sim::LcdTextUtf8("25\xDF"
                               "C \xB1\xB2"),
              "25°C ｱｲ");
}

}  // namespace
