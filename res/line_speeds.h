#pragma once
// The line speeds the dialog's list offers, in its order, and the defaults
// every start of the program and the tool uses. The dialog template's list
// entries, the dialog's index-to-rate mapping and pelidromectl's --speed all
// read this table.
#include <array>
#include <cstdint>
#include <optional>
#include <string_view>

namespace res {

struct LineSpeed {
    std::uint32_t bitsPerSecond;
    const char* text;  // as the list shows it
};

inline constexpr std::array<LineSpeed, 6> kLineSpeeds{{
    {4800, "4800"},
    {9600, "9600"},
    {14400, "14400"},
    {19200, "19200"},
    {38400, "38400"},
    {57600, "57600"},
}};

inline constexpr const char* kDefaultPort = "COM1";
inline constexpr int kDefaultSpeedIndex = 4;
inline constexpr std::uint32_t kDefaultBitsPerSecond = kLineSpeeds[kDefaultSpeedIndex].bitsPerSecond;

// The list index's rate; an index outside the list gives the default.
constexpr std::uint32_t BitsPerSecondAt(int index) {
    return index >= 0 && static_cast<std::size_t>(index) < kLineSpeeds.size()
               ? kLineSpeeds[static_cast<std::size_t>(index)].bitsPerSecond
               : kDefaultBitsPerSecond;
}

// The rate a list text names, as typed: "38400" but not "038400".
constexpr std::optional<std::uint32_t> BitsPerSecondNamed(std::string_view text) {
    for (const LineSpeed& s : kLineSpeeds)
        if (text == s.text) return s.bitsPerSecond;
    return std::nullopt;
}

}  // namespace res
