#pragma once
// A stretch of the record as a plot draws it: one column a pixel, each with
// the extremes of its readings, so that a spike stays visible however many
// readings share a pixel, and what it costs depends on the width alone.
#include <cstdint>
#include <vector>

#include "readings/temperature_record.h"

struct PlotColumn {
    ReadingSummary readings;  // what falls into the column
    // The line comes into this column from the last column before it that
    // has a value; false where a break lies between them.
    bool joined = false;
};

// Columns of equal time over [fromSteadyMs, toSteadyMs).
std::vector<PlotColumn> PlotColumns(const TemperatureRecord& record, std::int64_t fromSteadyMs,
                                    std::int64_t toSteadyMs, int columns);
