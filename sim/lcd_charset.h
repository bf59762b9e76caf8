#pragma once
// The LCD module's character ROM (HD44780 A00, Japanese) rendered as UTF-8.
#include <cstdint>
#include <string>
#include <string_view>

namespace sim {

// One character code as the glyph the display shows. Codes 0x00-0x0F are the
// user-defined CGRAM characters and come out as "▒"; codes without a glyph
// (0x10-0x1F, 0x80-0xA0, 0xFE) come out as a space.
std::string LcdCharacterUtf8(std::uint8_t code);

// A row of character codes, each rendered with LcdCharacterUtf8.
std::string LcdTextUtf8(std::string_view codes);

}  // namespace sim
