#pragma once
// Bytes as hex text ("D5FA"), the form the Windows tests and their Linux
// peer exchange them in.
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <string>
#include <string_view>
#include <vector>

namespace hex_text {

inline std::string ToHex(const std::vector<std::uint8_t>& bytes) {
    std::string out;
    char buf[3];
    for (const auto b : bytes) {
        std::snprintf(buf, sizeof buf, "%02X", b);
        out += buf;
    }
    return out;
}

inline std::string ToHex(std::string_view text) { return ToHex(std::vector<std::uint8_t>(text.begin(), text.end())); }

// False on an odd length or a character that is not a hex digit.
inline bool FromHex(const std::string& text, std::vector<std::uint8_t>* out) {
    if (text.size() % 2 != 0) return false;
    for (std::size_t i = 0; i < text.size(); i += 2) {
        char* end = nullptr;
        const std::string pair = text.substr(i, 2);
        const long v = std::strtol(pair.c_str(), &end, 16);
        if (*end != '\0') return false;
        out->push_back(static_cast<std::uint8_t>(v));
    }
    return true;
}

}  // namespace hex_text
