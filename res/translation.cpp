/*
 * Fills numbered placeholders in a single pass from left to right, with TrFormat translating the
 * pattern first. Inserted arguments are not scanned again, so a "{0}" inside one stays as it is.
 */
#include "res/translation.h"

std::string Substitute(std::string_view pattern, std::initializer_list<std::string_view> args) {
    std::string out;
    for (std::size_t i = 0; i < pattern.size(); ++i) {
        // The argument "{n}" at i stands for; anything else is copied.
        const std::size_t n = i + 2 < pattern.size() && pattern[i] == '{' && pattern[i + 2] == '}'
                                  ? static_cast<std::size_t>(pattern[i + 1] - '0')
                                  : args.size();
        // A character below '0' wraps to a huge n and one above '9' gives at least 10, so both are
        // copied literally, as is "{1}" when there is one argument.
        if (n < args.size() && n <= 9) {
            out += args.begin()[n];
            i += 2;
        } else {
            out += pattern[i];
        }
    }
    return out;
}

std::string TrFormat(const char* pattern, std::initializer_list<std::string_view> args) {
    return Substitute(Tr(pattern), args);
}
