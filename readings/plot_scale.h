#pragma once
// The plot's axes: the span of degrees shown, and where the marks of both
// axes go. Degrees keep a minimum span, so that the noise of the last digit
// is not blown up to the plot's full height; times are marked at round
// local times.
#include <cstdint>
#include <string>
#include <vector>

struct ValueSpan {
    double low = 0, high = 0;
};

inline constexpr double kMinimumSpanCelsius = 1.0;

// The span that shows [min, max] with a tenth of room above and below, at
// least kMinimumSpanCelsius wide before the room is added.
ValueSpan AutoScale(double min, double max);

// Round values (1, 2 or 5 times a power of ten) inside span, at most about
// `most` of them.
std::vector<double> ValueMarks(ValueSpan span, int most);

// Round local times inside [fromWallMs, toWallMs] (UTC milliseconds), at
// most about `most` of them, and the step between them.
struct TimeMarks {
    std::vector<std::int64_t> wallMs;
    std::int64_t stepMs = 0;
};
TimeMarks TimeMarksBetween(std::int64_t fromWallMs, std::int64_t toWallMs, int most);

// A mark's text in local time, as precise as the step needs: "13:05:30",
// "13:05" or "12-31".
std::string TimeMarkText(std::int64_t wallMs, std::int64_t stepMs);
