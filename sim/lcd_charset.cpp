#include "sim/lcd_charset.h"

namespace sim {
namespace {

std::string Utf8(char32_t c) {
    std::string s;
    if (c < 0x80) {
        s += static_cast<char>(c);
    } else if (c < 0x800) {
        s += static_cast<char>(0xC0 | (c >> 6));
        s += static_cast<char>(0x80 | (c & 0x3F));
    } else {
        s += static_cast<char>(0xE0 | (c >> 12));
        s += static_cast<char>(0x80 | ((c >> 6) & 0x3F));
        s += static_cast<char>(0x80 | (c & 0x3F));
    }
    return s;
}

// 0xE0-0xFF. Letters with descenders (g j p q y) have no code point of
// their own and are shown as the plain letter.
constexpr const char* kHighRow[32] = {
    "α", "ä", "β", "ε", "μ", "σ", "ρ", "g", "√", "⁻¹", "j",  "ˣ",  "¢",  "£", "ñ", "ö",
    "p", "q", "θ", "∞", "Ω", "ü", "Σ", "π", "x̄", "y",  "千", "万", "円", "÷", " ", "█",
};

}  // namespace

std::string LcdCharacterUtf8(std::uint8_t code) {
    if (code < 0x10) return "▒";
    if (code < 0x20) return " ";
    if (code == 0x5C) return "¥";
    if (code == 0x7E) return "→";
    if (code == 0x7F) return "←";
    if (code < 0x80) return std::string(1, static_cast<char>(code));
    if (code <= 0xA0) return " ";
    // The semi-voiced mark at 0xDF is the glyph the module uses as degree sign.
    if (code == 0xDF) return "°";
    if (code < 0xE0) return Utf8(0xFF61 + (code - 0xA1));
    return kHighRow[code - 0xE0];
}

std::string LcdTextUtf8(std::string_view codes) {
    std::string out;
    for (char c : codes) out += LcdCharacterUtf8(static_cast<std::uint8_t>(c));
    return out;
}

}  // namespace sim
