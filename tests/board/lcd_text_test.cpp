// LCD text to bytes. The Windows build runs these same cases under Wine, so
// both platforms give the board the same bytes.
#include <gtest/gtest.h>

#include <cstdint>

#include "board/board_link.h"
#include "board/lcd_text.h"
#include "tests/support/hex_text.h"

using hex_text::ToHex;

TEST(LcdText, EachCharacterAsAWindowsAnsiEditBoxHoldsIt) {
    struct Case {
        const char* name;
        std::u32string text;
        std::string bytes;
        bool unmapped;
    };
    // The yen sign and the backslash share code 0x5C, so the two cannot be told apart afterwards.
    // U+FF5E, the fullwidth tilde, has the code 81 60, while the similar wave dash U+301C has none
    // and becomes "?". A "?" put in for a missing character sets unmapped; a best-fit substitute
    // such as "e" for "é" does not.
    const Case cases[] = {
        {"ASCII, backslash and tilde kept", U"a\\~", "a\\~", false},
        {"yen sign as the backslash code", U"¥100", "\\100", false},
        {"half-width katakana", U"ｱｲｳ", "\xB1\xB2\xB3", false},
        {"hiragana and kanji", U"あ漢", "\x82\xA0\x8A\xBF", false},
        {"fullwidth tilde", U"～", "\x81\x60", false},
        {"NEC special character", U"①", "\x87\x40", false},
        {"duplicate code: the JIS one", U"∵", "\x81\xE6", false},
        {"IBM extension", U"纊", "\xFA\x5C", false},
        {"accented letter by best fit", U"café", "cafe", false},
        {"control characters as their bytes", U"\t\r", "\t\r", false},
        {"wave dash has no code", U"〜", "?", true},
        {"overline has no code", U"‾", "?", true},
        {"emoji is one character", U"a😀b", "a?b", true},
        {"replacement character", U"\uFFFD", "?", true},
        {"single-byte codes outside JIS", U"\u0080\uF8F0", "\x80\xA0", false},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        bool unmapped = false;
        // Compared as hex so that a failure shows bytes that are not printable text.
        EXPECT_EQ(ToHex(ToCodePage932(c.text, &unmapped)), ToHex(c.bytes));
        EXPECT_EQ(unmapped, c.unmapped);
    }
}

TEST(LcdText, LinesSplitAtLineFeedsAndAreCutAtTheLimit) {
    struct Line {
        std::string bytes;
        bool unmapped, cut;
    };
    struct Case {
        const char* name;
        std::u32string text;
        std::vector<Line> lines;
    };
    // Forty characters only while LCD_LINE_MAX is 40; the last case below spells out 39 and
    // depends on that too.
    const std::string forty(LCD_LINE_MAX, 'x');
    // The limit counts bytes, not characters: 39 letters and "あ" (82 A0) make 41 bytes, so the cut
    // at 40 leaves the lead byte 82 alone at the end. Each line has its own flags, so "ok" after
    // an overlong line is not marked as cut. Empty text still gives one empty line.
    const Case cases[] = {
        {"empty text", U"", {{"", false, false}}},
        {"LF", U"ab\ncd", {{"ab", false, false}, {"cd", false, false}}},
        {"CR LF", U"ab\r\ncd", {{"ab", false, false}, {"cd", false, false}}},
        {"lone CR stays in the line", U"ab\rcd", {{"ab\rcd", false, false}}},
        {"trailing break", U"ab\n", {{"ab", false, false}, {"", false, false}}},
        {"exactly the limit", std::u32string(LCD_LINE_MAX, U'x'), {{forty, false, false}}},
        {"over the limit",
         std::u32string(LCD_LINE_MAX + 1, U'x') + U"\nok",
         {{forty, false, true}, {"ok", false, false}}},
        {"double-byte character cut in two",
         std::u32string(LCD_LINE_MAX - 1, U'a') + U"あ",
         {{std::string(LCD_LINE_MAX - 1, 'a') + "\x82", false, true}}},
        {"no code and cut", U"😀" + std::u32string(LCD_LINE_MAX, U'x'), {{"?" + std::string(39, 'x'), true, true}}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        const std::vector<LcdLine> lines = LcdTextLines(c.text);
        // Stops here on a wrong count, since the loop indexes both lists with the same i.
        ASSERT_EQ(lines.size(), c.lines.size());
        for (size_t i = 0; i < lines.size(); ++i) {
            SCOPED_TRACE(i);
            EXPECT_EQ(ToHex(lines[i].bytes), ToHex(c.lines[i].bytes));
            EXPECT_EQ(lines[i].unmapped, c.lines[i].unmapped);
            EXPECT_EQ(lines[i].cut, c.lines[i].cut);
        }
    }
}

TEST(LcdText, DecodesUtf8AndWideTextToCodePoints) {
    struct Case {
        const char* name;
        std::string utf8;
        std::u32string points;
    };
    // An ill-formed sequence can give one U+FFFD or several: both bytes of C0 AF are replaced
    // separately, but the encoded surrogate and the value beyond U+10FFFF give one each. After a
    // truncated sequence, decoding resumes at the byte that broke it, so the "a" survives. The
    // literals are split before "a" because it would otherwise be read as another hex digit of the
    // escape.
    const Case cases[] = {
        {"ASCII and two to four bytes", "a\xC3\xA9\xE3\x81\x82\xF0\x9F\x98\x80", U"aéあ😀"},
        {"truncated sequence",
         "\xE3\x81"
         "a",
         U"\uFFFDa"},
        {"stray continuation byte",
         "\x80"
         "a",
         U"\uFFFDa"},
        {"overlong form", "\xC0\xAF", U"\uFFFD\uFFFD"},
        {"encoded surrogate", "\xED\xA0\x80", U"\uFFFD"},
        {"beyond U+10FFFF", "\xF4\x90\x80\x80", U"\uFFFD"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        EXPECT_EQ(CodePointsFromUtf8(c.utf8), c.points);
    }
    // The emoji is one wchar_t on Linux and a surrogate pair on Windows; both must give one code
    // point.
    EXPECT_EQ(CodePointsFromWide(L"aé😀"), U"aé😀");
    // Appended by value, because a string literal may not name a surrogate as a character.
    std::wstring loneSurrogate = L"a";
    loneSurrogate += static_cast<wchar_t>(0xD83D);
    loneSurrogate += L"b";
    EXPECT_EQ(CodePointsFromWide(loneSurrogate), U"a\uFFFDb");
}

// Every character, not only the table's: a digest of the whole conversion.
// The value is that of WideCharToMultiByte(932) with best fit, one "?" for
// each character it lacks; the Windows build checks it against that call.
TEST(LcdText, EveryCharacterGivesTheSameBytesOnEveryPlatform) {
    std::uint64_t digest = 14695981039346656037u;
    // Xor followed by a multiplication makes the digest depend on the order of the bytes; the
    // unsigned product wraps at 64 bits by definition.
    auto mix = [&digest](unsigned char value) {
        digest ^= value;
        digest *= 1099511628211u;
    };
    for (char32_t ch = 0; ch <= 0x10FFFF; ++ch) {
        // D800 to DFFF are surrogates, not characters, so the loop jumps over them.
        if (ch == 0xD800) ch = 0xE000;
        for (const char code : ToCodePage932(std::u32string(1, ch))) mix(static_cast<unsigned char>(code));
        // Marks the end of each character's bytes, so a byte that moved from one character to its
        // neighbour changes the digest.
        mix(0xFF);
    }
    EXPECT_EQ(digest, 14259701215216654848u);
}
