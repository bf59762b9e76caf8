/*
 * Works out where the marks of a plot's axes go and how they read. ValueMarks takes a span such as
 * AutoScale returns; TimeMarksBetween returns the step along with the marks, and TimeMarkText
 * needs that step to choose its format. Nothing is kept between calls.
 */
#include "readings/plot_scale.h"

#include <algorithm>
#include <array>
#include <cmath>
#include <cstdio>

#include "readings/iso_time.h"

namespace {

std::chrono::system_clock::time_point AtWall(std::int64_t wallMs) {
    return std::chrono::system_clock::time_point(std::chrono::milliseconds(wallMs));
}

// Floor division that rounds towards minus infinity.
std::int64_t FloorDiv(std::int64_t a, std::int64_t b) { return a / b - ((a % b != 0) && ((a < 0) != (b < 0))); }

}  // namespace

// For 20.0 and 20.4 the span is raised to 1.0 around the centre 20.2, and a room of 0.1 on each
// side gives 19.6 to 20.8.
ValueSpan AutoScale(double min, double max) {
    if (max < min) std::swap(min, max);
    const double centre = (min + max) / 2;
    const double span = std::max(max - min, kMinimumSpanCelsius);
    const double room = span / 10;
    return {centre - span / 2 - room, centre + span / 2 + room};
}

std::vector<double> ValueMarks(ValueSpan span, int most) {
    std::vector<double> marks;
    const double width = span.high - span.low;
    // Written as a negation so that a NaN width is turned away too.
    if (!(width > 0) || most < 1) return marks;
    const double rough = width / most;
    const double power = std::pow(10.0, std::floor(std::log10(rough)));
    // Stands when the rough step is above 5 times the power: 7 gives 10. A width of 12 with most 5
    // gives 2.4, so the loop picks 5.
    double step = 10 * power;
    for (double factor : {1.0, 2.0, 5.0}) {
        if (factor * power >= rough) {
            step = factor * power;
            break;
        }
    }
    // The small tolerance keeps a mark on the upper end that repeated adding has pushed slightly
    // past it.
    for (double v = std::ceil(span.low / step) * step; v <= span.high + step * 1e-9; v += step) {
        marks.push_back(std::abs(v) < step * 1e-9 ? 0.0 : v);
    }
    return marks;
}

TimeMarks TimeMarksBetween(std::int64_t fromWallMs, std::int64_t toWallMs, int most) {
    constexpr std::int64_t s = 1000, m = 60 * s, h = 60 * m, d = 24 * h;
    constexpr std::array<std::int64_t, 23> kSteps{1 * s,  2 * s,  5 * s,  10 * s, 15 * s, 30 * s, 1 * m,  2 * m,
                                                  5 * m,  10 * m, 15 * m, 30 * m, 1 * h,  2 * h,  3 * h,  6 * h,
                                                  12 * h, 1 * d,  2 * d,  5 * d,  7 * d,  14 * d, 30 * d};
    TimeMarks marks;
    if (toWallMs <= fromWallMs || most < 1) return marks;
    const std::int64_t rough = (toWallMs - fromWallMs) / most;
    // Beyond the longest step the marks stay 30 days apart, so a very long stretch gets more than
    // `most`.
    marks.stepMs = kSteps.back();
    for (std::int64_t step : kSteps) {
        if (step >= rough) {
            marks.stepMs = step;
            break;
        }
    }
    // Round in local time: the offset of the stretch's start holds for it.
    const std::int64_t offset = std::int64_t{LocalTimeOf(AtWall(fromWallMs)).offsetMinutes} * m;
    // Takes the first multiple of the step strictly after the start; the next line goes back one
    // if the start is itself a mark. With 5 minutes, 13:02 gives 13:05, and 13:05 gives 13:10,
    // then 13:05 again.
    std::int64_t mark = (FloorDiv(fromWallMs + offset, marks.stepMs) + 1) * marks.stepMs - offset;
    if (mark - marks.stepMs >= fromWallMs) mark -= marks.stepMs;
    for (; mark <= toWallMs; mark += marks.stepMs) marks.wallMs.push_back(mark);
    return marks;
}

std::string TimeMarkText(std::int64_t wallMs, std::int64_t stepMs) {
    const LocalTime t = LocalTimeOf(AtWall(wallMs));
    char text[32];
    if (stepMs >= 24 * 3600 * 1000) {
        std::snprintf(text, sizeof text, "%02d-%02d", t.month, t.day);
    } else if (stepMs >= 60 * 1000) {
        std::snprintf(text, sizeof text, "%02d:%02d", t.hour, t.minute);
    } else {
        std::snprintf(text, sizeof text, "%02d:%02d:%02d", t.hour, t.minute, t.second);
    }
    return text;
}
