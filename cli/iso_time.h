#pragma once
#include <chrono>
#include <string>

// Local time in ISO 8601 with milliseconds and the offset from UTC, as
// "2026-01-31T08:00:00.250+01:00".
std::string LocalTimestamp(std::chrono::system_clock::time_point when);
