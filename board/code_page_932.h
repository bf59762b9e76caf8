#pragma once
// The platform's own code page 932 table, without best-fit substitutes.
#include <optional>
#include <string>

// The character's code, if the code page has one that converts back to it.
std::optional<std::string> CodePage932Code(char32_t ch);
