#include "res/translation.h"

#include <vector>

std::string Substitute(std::string_view pattern, std::initializer_list<std::string_view> args) {
    const std::vector<std::string_view> values(args);
    std::string out;
    for (std::size_t i = 0; i < pattern.size(); ++i) {
        const std::size_t close = pattern.find('}', i);
        if (pattern[i] == '{' && close != std::string_view::npos && close - i == 2 && pattern[i + 1] >= '0' &&
            pattern[i + 1] <= '9' && static_cast<std::size_t>(pattern[i + 1] - '0') < values.size()) {
            out += values[static_cast<std::size_t>(pattern[i + 1] - '0')];
            i = close;
        } else {
            out += pattern[i];
        }
    }
    return out;
}

std::string TrFormat(const char* pattern, std::initializer_list<std::string_view> args) {
    return Substitute(Tr(pattern), args);
}
