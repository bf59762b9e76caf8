/*
 * Formats a temperature to one decimal, space-padded to four characters.
 */
#include <cstdio>

#include "board/board_link.h"

std::string FormatTemperature(double celsius) {
    char text[64];
    std::snprintf(text, sizeof text, "%4.1f", celsius);
    return text;
}
