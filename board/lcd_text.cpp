/*
 * Turns UTF-8 or wide text into the bytes of LCD lines. Both decoders produce plain code points,
 * with U+FFFD for malformed input, so the later steps need not know where the text came from. The
 * text is then split at line breaks, and each line is converted character by character and cut to
 * the board's limit. A character is tried in the code page first, then in the table of
 * substitutes, and last becomes a question mark.
 */
#include "board/lcd_text.h"

#include <algorithm>
#include <iterator>

#include "board/board_link.h"
#include "board/code_page_932.h"

namespace {

constexpr char32_t kReplacement = 0xFFFD;

// The code is one or two bytes ended by a zero, which lets it be appended as a C string.
struct Substitute {
    char32_t ch;
    const char* code;
};

// What Windows gives beyond the code page's own table (WideCharToMultiByte
// with best fit, as an ANSI edit box converts), and the single-byte codes
// glibc's table lacks. Sorted by character.
constexpr Substitute kWindowsCodes[] = {
    {0x0080, "\x80"},     {0x00A1, "!"},        {0x00A2, "\x81\x91"}, {0x00A3, "\x81\x92"}, {0x00A5, "\\"},
    {0x00A6, "|"},        {0x00A9, "c"},        {0x00AA, "a"},        {0x00AB, "\x81\xE1"}, {0x00AC, "\x81\xCA"},
    {0x00AD, "-"},        {0x00AE, "R"},        {0x00AF, "\x81\x50"}, {0x00B2, "2"},        {0x00B3, "3"},
    {0x00B5, "\x83\xCA"}, {0x00B7, "\x81\x45"}, {0x00B8, "\x81\x43"}, {0x00B9, "1"},        {0x00BA, "o"},
    {0x00BB, "\x81\xE2"}, {0x00C0, "A"},        {0x00C1, "A"},        {0x00C2, "A"},        {0x00C3, "A"},
    {0x00C4, "A"},        {0x00C5, "A"},        {0x00C6, "A"},        {0x00C7, "C"},        {0x00C8, "E"},
    {0x00C9, "E"},        {0x00CA, "E"},        {0x00CB, "E"},        {0x00CC, "I"},        {0x00CD, "I"},
    {0x00CE, "I"},        {0x00CF, "I"},        {0x00D0, "D"},        {0x00D1, "N"},        {0x00D2, "O"},
    {0x00D3, "O"},        {0x00D4, "O"},        {0x00D5, "O"},        {0x00D6, "O"},        {0x00D8, "O"},
    {0x00D9, "U"},        {0x00DA, "U"},        {0x00DB, "U"},        {0x00DC, "U"},        {0x00DD, "Y"},
    {0x00DE, "T"},        {0x00DF, "s"},        {0x00E0, "a"},        {0x00E1, "a"},        {0x00E2, "a"},
    {0x00E3, "a"},        {0x00E4, "a"},        {0x00E5, "a"},        {0x00E6, "a"},        {0x00E7, "c"},
    {0x00E8, "e"},        {0x00E9, "e"},        {0x00EA, "e"},        {0x00EB, "e"},        {0x00EC, "i"},
    {0x00ED, "i"},        {0x00EE, "i"},        {0x00EF, "i"},        {0x00F0, "d"},        {0x00F1, "n"},
    {0x00F2, "o"},        {0x00F3, "o"},        {0x00F4, "o"},        {0x00F5, "o"},        {0x00F6, "o"},
    {0x00F8, "o"},        {0x00F9, "u"},        {0x00FA, "u"},        {0x00FB, "u"},        {0x00FC, "u"},
    {0x00FD, "y"},        {0x00FE, "t"},        {0x00FF, "y"},        {0x3094, "\x83\x94"}, {0xF8F0, "\xA0"},
    {0xF8F1, "\xFD"},     {0xF8F2, "\xFE"},     {0xF8F3, "\xFF"},
};

// A binary search, so an entry put in the table out of order may not be found. For U+00A4 the
// search stops at U+00A5, the comparison fails and the result is null.
const char* WindowsCode(char32_t ch) {
    const auto* end = std::end(kWindowsCodes);
    const auto* it =
        std::lower_bound(std::begin(kWindowsCodes), end, ch, [](const Substitute& s, char32_t c) { return s.ch < c; });
    return it != end && it->ch == ch ? it->code : nullptr;
}

bool IsSurrogate(char32_t ch) { return ch >= 0xD800 && ch < 0xE000; }

}  // namespace

std::u32string CodePointsFromUtf8(std::string_view text) {
    // Each byte yields at most one code point, so this reservation is enough for the whole text.
    std::u32string out;
    out.reserve(text.size());
    size_t i = 0;
    while (i < text.size()) {
        const auto lead = static_cast<unsigned char>(text[i]);
        int extra = 0;
        char32_t ch = 0;
        char32_t min = 0;
        if (lead < 0x80) {
            ch = lead;
        } else if (lead >= 0xC2 && lead < 0xE0) {
            // min is the smallest value that needs this length; a smaller one is an overlong form
            // and is refused below. For the bytes C3 A9, ch starts as 3 and ends as 0xC0 | 0x29 =
            // 0xE9.
            extra = 1, ch = lead & 0x1F, min = 0x80;
        } else if (lead >= 0xE0 && lead < 0xF0) {
            extra = 2, ch = lead & 0x0F, min = 0x800;
        } else if (lead >= 0xF0 && lead < 0xF5) {
            extra = 3, ch = lead & 0x07, min = 0x10000;
        } else {
            out += kReplacement;
            ++i;
            continue;
        }
        size_t next = i + 1;
        for (int k = 0; k < extra; ++k, ++next) {
            // Stops at the first byte that is no continuation and leaves next on it, so that byte
            // is decoded afresh as a lead.
            if (next >= text.size() || (static_cast<unsigned char>(text[next]) & 0xC0) != 0x80) break;
            ch = (ch << 6) | (static_cast<unsigned char>(text[next]) & 0x3F);
        }
        // A short count means a truncated sequence. E3 81 41 gives one U+FFFD and then "A"; E0 80
        // 80 is complete but its value 0 is below 0x800, so all three bytes give one U+FFFD.
        if (next - i != static_cast<size_t>(extra) + 1 || ch < min || ch > 0x10FFFF || IsSurrogate(ch)) {
            // Skip the lead and the continuation bytes that belonged to it.
            out += kReplacement;
            i = std::max(i + 1, next);
            continue;
        }
        out += ch;
        i = next;
    }
    return out;
}

std::u32string CodePointsFromWide(std::wstring_view text) {
    std::u32string out;
    out.reserve(text.size());
    for (size_t i = 0; i < text.size(); ++i) {
        const auto unit = static_cast<char32_t>(text[i]);
        // Pairs exist only where wchar_t has 16 bits. With a wider wchar_t each unit is a whole
        // code point, and a surrogate there is an error even when two stand together.
        if constexpr (sizeof(wchar_t) == 2) {
            if (unit >= 0xD800 && unit < 0xDC00 && i + 1 < text.size()) {
                const auto low = static_cast<char32_t>(text[i + 1]);
                if (low >= 0xDC00 && low < 0xE000) {
                    // 0xD83D and 0xDE00 give 0x10000 + 0xF400 + 0x200 = 0x1F600.
                    out += 0x10000 + ((unit - 0xD800) << 10) + (low - 0xDC00);
                    ++i;
                    continue;
                }
            }
        }
        out += IsSurrogate(unit) || unit > 0x10FFFF ? kReplacement : unit;
    }
    return out;
}

// unmapped is only ever set to true, so the caller clears it first and can gather the answer over
// several calls.
std::string ToCodePage932(std::u32string_view text, bool* unmapped) {
    std::string bytes;
    bytes.reserve(text.size());
    for (char32_t ch : text) {
        if (const std::optional<std::string> code = CodePage932Code(ch)) {
            bytes += *code;
        } else if (const char* substitute = WindowsCode(ch)) {
            bytes += substitute;
        } else {
            bytes += '?';
            if (unmapped) *unmapped = true;
        }
    }
    return bytes;
}

LcdLine LcdLineBytes(std::u32string_view line) {
    LcdLine result;
    // Converted before the cut because the limit counts bytes, not characters. The flag therefore
    // also covers characters that the cut then drops.
    result.bytes = ToCodePage932(line, &result.unmapped);
    if (result.bytes.size() > LCD_LINE_MAX) {
        result.bytes.resize(LCD_LINE_MAX);
        result.cut = true;
    }
    return result;
}

std::vector<std::u32string> SplitLcdText(std::u32string_view text) {
    std::vector<std::u32string> lines;
    size_t start = 0;
    for (;;) {
        const size_t lf = text.find(U'\n', start);
        // Without a further LF the count is npos, which takes the rest of the text. start is at
        // most text.size(), so substr doesn't throw even after a final LF.
        std::u32string_view line = text.substr(start, lf == std::u32string_view::npos ? lf : lf - start);
        // Removes a single CR, and only before an LF: "A", CR, CR, LF keeps one CR.
        if (lf != std::u32string_view::npos && !line.empty() && line.back() == U'\r') line.remove_suffix(1);
        lines.emplace_back(line);
        // The return comes after the append, so the text after the last LF counts as a line even
        // when empty: "A", LF gives "A" and an empty line.
        if (lf == std::u32string_view::npos) return lines;
        start = lf + 1;
    }
}

std::vector<LcdLine> LcdTextLines(std::u32string_view text) {
    std::vector<LcdLine> lines;
    for (const std::u32string& line : SplitLcdText(text)) lines.push_back(LcdLineBytes(line));
    return lines;
}
