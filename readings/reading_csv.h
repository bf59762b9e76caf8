#pragma once
// Temperature readings as CSV rows, the one format of `pelidromectl watch
// --csv` and of the history window's files: a header, then one row a
// reading with its local time, degrees Celsius with one decimal and the raw
// sample; a failed reading keeps its time and leaves both fields empty.
#include <cstdint>
#include <optional>
#include <string>
#include <string_view>

inline constexpr std::string_view kReadingsCsvHeader = "time,celsius,sample\n";

// One row with its line break; no sample for a failed reading.
std::string ReadingCsvRow(std::string_view time, std::optional<std::uint32_t> sample);
