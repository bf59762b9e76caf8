/*
 * Parses the number of a COM name strictly: COM12 gives 12, while COM0, COM012 and COM1x give 0.
 */
#include "board/wire/com_name.h"

#include <charconv>

int ComPortNumber(std::string_view name) {
    if (name.size() < 4 || name.substr(0, 3) != "COM") return 0;
    int n = 0;
    auto digits = name.substr(3);
    auto [end, ec] = std::from_chars(digits.data(), digits.data() + digits.size(), n);
    if (ec != std::errc() || end != digits.data() + digits.size() || n < 1 || digits[0] == '0') return 0;
    return n;
}
