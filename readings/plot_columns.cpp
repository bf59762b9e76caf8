#include "readings/plot_columns.h"

std::vector<PlotColumn> PlotColumns(const TemperatureRecord& record, std::int64_t fromSteadyMs,
                                    std::int64_t toSteadyMs, int columns) {
    std::vector<PlotColumn> result(columns > 0 ? static_cast<std::size_t>(columns) : 0);
    if (result.empty() || toSteadyMs <= fromSteadyMs) return result;
    const double width = static_cast<double>(toSteadyMs - fromSteadyMs) / columns;
    std::uint64_t begin = record.FirstAtOrAfter(fromSteadyMs);
    bool broken = false;  // since the last column with a value
    bool anyValue = false;
    for (int c = 0; c < columns; ++c) {
        const auto upTo = fromSteadyMs + static_cast<std::int64_t>(width * (c + 1));
        const std::uint64_t end = record.FirstAtOrAfter(c + 1 == columns ? toSteadyMs : upTo, begin);
        if (end <= begin) continue;
        PlotColumn& column = result[static_cast<std::size_t>(c)];
        column.readings = record.Summarize(begin, end);
        // A break at the column's first reading lies between it and the
        // column before; any other lies inside it, too narrow to be seen as
        // a gap, and cuts the line on both sides.
        const bool brokenAtStart = record.BrokenBefore(begin);
        const std::uint64_t inside = column.readings.breaks - (brokenAtStart ? 1 : 0);
        if (column.readings.values > 0) {
            column.joined = anyValue && !broken && column.readings.breaks == 0;
            anyValue = true;
            broken = inside > 0;
        } else {
            broken = broken || column.readings.breaks > 0;
        }
        begin = end;
    }
    return result;
}
