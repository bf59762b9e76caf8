/*
 * Formats one reading as a CSV row; the time is copied unquoted, so it must hold no comma or line
 * break.
 */
#include "readings/reading_csv.h"

#include <cstdio>

#include "board/wire/thermistor.h"

std::string ReadingCsvRow(std::string_view time, std::optional<std::uint32_t> sample) {
    std::string row(time);
    if (!sample) return row + ",,\n";
    char value[64];
    // No padding inside a field.
    std::snprintf(value, sizeof value, ",%.1f,%u\n", TemperatureFromAdc(*sample), static_cast<unsigned>(*sample));
    return row + value;
}
