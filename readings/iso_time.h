#pragma once
#include <chrono>
#include <string>

// The local calendar time of an instant, with its offset from UTC.
struct LocalTime {
    int year = 0, month = 0, day = 0, hour = 0, minute = 0, second = 0, millisecond = 0;
    int offsetMinutes = 0;
};
LocalTime LocalTimeOf(std::chrono::system_clock::time_point when);

// Local time in ISO 8601 with milliseconds and the offset from UTC, as
// "2026-01-31T08:00:00.250+01:00".
std::string LocalTimestamp(std::chrono::system_clock::time_point when);
