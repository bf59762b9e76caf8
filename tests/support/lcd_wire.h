#pragma once
// The bytes a full LCD update puts on the wire, spelled out independently of
// the constants the code under test uses.
#include <cstdint>
#include <string_view>
#include <vector>

inline std::vector<std::uint8_t> LcdWire(std::string_view line1, std::string_view line2) {
    std::vector<std::uint8_t> wire{0xD5, 0xD7, 0x0E};  // LCD start, display on with a cursor
    for (const char c : line1) wire.insert(wire.end(), {0xD9, static_cast<std::uint8_t>(c)});
    wire.insert(wire.end(), {0xD7, 0xC0});  // second line
    for (const char c : line2) wire.insert(wire.end(), {0xD9, static_cast<std::uint8_t>(c)});
    return wire;
}
