/*
 * Passes arguments on byte for byte, without checking that they are UTF-8.
 */
#include "cli/platform_text.h"

#include <cstring>

std::vector<std::string> Utf8Arguments(int argc, char** argv) {
    return std::vector<std::string>(argv + 1, argv + argc);
}

std::string SystemErrorText(int error) { return std::strerror(error); }
