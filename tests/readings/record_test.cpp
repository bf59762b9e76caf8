// The record: breaks in the line, the cap, the summaries of its blocks
// against the readings themselves, and the columns a plot draws of it.
#include <gtest/gtest.h>

#include <algorithm>
#include <cstdio>
#include <random>

#include "board/wire/thermistor.h"
#include "readings/plot_columns.h"
#include "readings/temperature_record.h"

namespace {

// Far from the steady clock's zero, so a mix-up of the two times shows.
constexpr std::int64_t kWallStart = 1'798'000'000'000;  // late 2026, UTC

// A sample for about `celsius`: the thermistor's curve falls, so search it.
std::uint16_t SampleFor(double celsius) {
    // Finds the lowest sample whose temperature is not above `celsius`; the answer stays within
    // low..high throughout. `mid` rounds down, so `high = mid` shrinks the range each time and the
    // loop ends. The result is off by up to one count, which is why tests compare temperatures
    // with a tolerance.
    std::uint32_t low = 1, high = 65535;
    while (low < high) {
        const std::uint32_t mid = (low + high) / 2;
        if (TemperatureFromAdc(mid) > celsius) {
            low = mid + 1;
        } else {
            high = mid;
        }
    }
    return static_cast<std::uint16_t>(low);
}

// One reading a second from t = 0 unless a step says otherwise.
struct Step {
    // The two clocks are given separately so that a case can make them disagree.
    std::int64_t steadyMs;
    std::int64_t wallMs;
    std::optional<double> celsius;
};

void Feed(TemperatureRecord& record, const std::vector<Step>& steps) {
    for (const Step& s : steps) {
        // An empty `celsius` is passed on as a failed reading, without a sample.
        record.Add({s.steadyMs, s.wallMs}, s.celsius ? std::optional(SampleFor(*s.celsius)) : std::nullopt);
    }
}

TEST(Record, KeepsEachReadingWithBothTimes) {
    TemperatureRecord record(100);
    const std::uint16_t sample = SampleFor(23.4);
    record.Add({5'000, kWallStart}, sample);
    record.Add({6'000, kWallStart + 1'000}, std::nullopt);
    ASSERT_EQ(record.Size(), 2u);
    const Reading first = record.At(0);
    EXPECT_EQ(first.time.steadyMs, 5'000);
    EXPECT_EQ(first.time.wallMs, kWallStart);
    EXPECT_EQ(first.sample, std::optional(sample));
    // The temperature follows from the stored sample, so the comparison is with that sample's
    // value and not with 23.4.
    EXPECT_DOUBLE_EQ(first.celsius, TemperatureFromAdc(sample));
    const Reading gap = record.At(1);
    EXPECT_FALSE(gap.sample);
    EXPECT_EQ(gap.time.wallMs, kWallStart + 1'000);
    // A failed reading counts as broken itself, and so does the one after it.
    EXPECT_TRUE(gap.brokenBefore);
}

TEST(Record, BreaksTheLineAtGapsButNotAtClockChanges) {
    constexpr std::int64_t h = 3'600'000;
    struct Case {
        const char* name;
        std::vector<Step> steps;
        std::vector<bool> broken;  // brokenBefore of each reading
    };
    // Only steady time decides a break. The limit lies above the 4.9 s allowed here and below the
    // 5.5 s pause that breaks the line in the plot test further down. In the last case 9'000 comes
    // after 10'000 and is stored as 10'000, so the following 10'500 is half a second later.
    const Case cases[] = {
        {"steady readings", {{0, kWallStart, 20}, {1'000, kWallStart + 1'000, 21}, {2'000, kWallStart + 2'000, 22}},
         {false, false, false}},
        {"a failed reading breaks before and after it",
         {{0, kWallStart, 20}, {1'000, kWallStart + 1'000, {}}, {2'000, kWallStart + 2'000, 22}},
         {false, true, true}},
        {"disconnected for a minute", {{0, kWallStart, 20}, {61'000, kWallStart + 61'000, 20}}, {false, true}},
        {"a slow reading within the limit", {{0, kWallStart, 20}, {4'900, kWallStart + 4'900, 20}}, {false, false}},
        // Daylight saving time and clocks set back: the wall time jumps, the
        // steady clock does not, and the line goes on.
        {"wall clock set back an hour",
         {{0, kWallStart, 20}, {1'000, kWallStart - h + 1'000, 21}, {2'000, kWallStart - h + 2'000, 22}},
         {false, false, false}},
        {"wall clock forward a day", {{0, kWallStart, 20}, {1'000, kWallStart + 24 * h, 21}}, {false, false}},
        {"steady time before the newest is taken as the newest",
         {{10'000, kWallStart, 20}, {9'000, kWallStart + 1'000, 21}, {10'500, kWallStart + 1'500, 22}},
         {false, false, false}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        TemperatureRecord record(100);
        Feed(record, c.steps);
        ASSERT_EQ(record.Size(), c.steps.size());
        for (std::size_t i = 0; i < c.steps.size(); ++i) {
            EXPECT_EQ(record.At(i).brokenBefore, c.broken[i]) << "reading " << i;
            EXPECT_EQ(record.At(i).time.wallMs, c.steps[i].wallMs) << "reading " << i;
        }
        // Searching by time needs steady times that never fall, even where the input's did.
        for (std::size_t i = 1; i < c.steps.size(); ++i) {
            EXPECT_GE(record.At(i).time.steadyMs, record.At(i - 1).time.steadyMs) << "reading " << i;
        }
    }
}

TEST(Record, DropsTheOldestAtItsCapAndForgetsTheirExtremes) {
    TemperatureRecord record(100);
    ASSERT_EQ(record.Capacity(), 100u);
    for (int i = 0; i < 250; ++i) {
        // A spike among the readings that go, and one among those that stay.
        const double celsius = i == 120 ? 80.0 : i == 200 ? -10.0 : 20.0 + (i % 3) * 0.1;
        // Of 250 readings the last 100 stay, 150 to 249: the spike at 120 is dropped and the one
        // at 200 is kept.
        record.Add({i * 1'000, kWallStart + i * 1'000}, SampleFor(celsius));
    }
    EXPECT_EQ(record.Size(), 100u);
    // Indexes are not renumbered when readings drop out: they go on counting from the first
    // reading ever added, and End() is one past the newest.
    EXPECT_EQ(record.First(), 150u);
    EXPECT_EQ(record.End(), 250u);
    EXPECT_EQ(record.At(150).time.steadyMs, 150'000);
    // A time before the oldest reading gives the oldest, one between two readings the later, and
    // one after the newest gives End().
    EXPECT_EQ(record.FirstAtOrAfter(0), 150u);
    EXPECT_EQ(record.FirstAtOrAfter(199'500), 200u);
    EXPECT_EQ(record.FirstAtOrAfter(1'000'000), 250u);
    // Searching on from an earlier reading finds the same, whatever the distance.
    for (std::int64_t t = 140'000; t <= 260'000; t += 500) {
        const std::uint64_t want = record.FirstAtOrAfter(t);
        for (std::uint64_t from = 0; from <= want; ++from) {
            // `from` may lie before First(), where the readings are already gone, and may be the
            // answer itself.
            ASSERT_EQ(record.FirstAtOrAfter(t, from), want) << "time " << t << " from " << from;
        }
    }
    // Begins before First(), so the range has to be clipped to the readings still held.
    const ReadingSummary all = record.Summarize(0, record.End());
    EXPECT_EQ(all.values, 100u);
    EXPECT_NEAR(all.min, -10.0, 0.05);
    EXPECT_LT(all.max, 21.0) << "the dropped spike is still counted";
    // Once full, the record takes exactly the memory announced for it.
    EXPECT_EQ(record.BytesAllocated(), record.BytesAtCapacity());
}

TEST(Record, MonthCapCostsWhatItSays) {
    TemperatureRecord record;
    // A month at one reading a second: 30 * 86400 = 2,592,000.
    EXPECT_GE(record.Capacity(), 30u * 86400u);
    // Memory has to grow with the readings and not be reserved for the whole month at the start.
    EXPECT_EQ(record.BytesAllocated() < 1'000'000, true) << "allocated before any reading";
    std::printf("measured: capacity %zu readings, %.1f MiB when full\n", record.Capacity(),
                static_cast<double>(record.BytesAtCapacity()) / (1 << 20));
}

// Brute force over the readings held, the record's own answer from its blocks.
ReadingSummary Direct(const TemperatureRecord& record, std::uint64_t begin, std::uint64_t end) {
    ReadingSummary s;
    // Clipped to the readings held, as Summarize does, so both answer for the same range.
    for (std::uint64_t i = std::max(begin, record.First()); i < std::min(end, record.End()); ++i) {
        const Reading r = record.At(i);
        ReadingSummary one;
        if (r.sample) {
            // Narrowed to float before comparing, so that min and max can match the record's
            // exactly.
            one.min = one.max = static_cast<float>(r.celsius);
            one.sum = static_cast<float>(r.celsius);
            one.values = 1;
        }
        // Counted for failed readings too: they add a break but no value.
        one.breaks = r.brokenBefore ? 1 : 0;
        s.Add(one);
    }
    return s;
}

TEST(Record, SummariesFromEveryResolutionMatchTheReadings) {
    struct Case {
        const char* name;
        std::size_t capacity;
        int readings;
    };
    // Wrapped or not; spanning blocks of 16, 256, 4096 and 65536.
    const Case cases[] = {{"not full", 100'000, 70'000}, {"wrapped several times", 5'000, 23'456}};
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        TemperatureRecord record(c.capacity);
        // A fixed seed gives the same readings and ranges on every run, so a failure can be
        // repeated.
        std::mt19937 random(7);
        std::uniform_real_distribution<double> noise(19.0, 21.0);
        std::int64_t steady = 0;
        for (int i = 0; i < c.readings; ++i) {
            // Ten seconds is over the limit, so about one reading in 500 starts after a break.
            steady += (random() % 500 == 0) ? 10'000 : 1'000;  // now and then a long pause
            const bool failed = random() % 300 == 0;
            record.Add({steady, kWallStart + steady}, failed ? std::nullopt : std::optional(SampleFor(noise(random))));
        }
        // The edges: all of it, the oldest alone, the newest alone, and a range that starts 16
        // after the oldest and runs 4081 readings, long enough to use large blocks with loose
        // readings at its ends.
        std::vector<std::pair<std::uint64_t, std::uint64_t>> ranges{
            {0, record.End()}, {record.First(), record.First() + 1}, {record.End() - 1, record.End()},
            {record.First() + 16, record.First() + 4096 + 17}};
        for (int i = 0; i < 200; ++i) {
            const std::uint64_t a = record.First() + random() % record.Size();
            // The + 1 lets `b` reach End() and keeps the divisor above zero; b == a gives an empty
            // range, which is tested as well.
            const std::uint64_t b = a + random() % (record.End() - a + 1);
            ranges.emplace_back(a, b);
        }
        for (const auto& [a, b] : ranges) {
            const ReadingSummary want = Direct(record, a, b);
            const ReadingSummary got = record.Summarize(a, b);
            ASSERT_EQ(got.values, want.values) << a << ".." << b;
            ASSERT_EQ(got.breaks, want.breaks) << a << ".." << b;
            // Without values there is no minimum, maximum or mean to compare.
            if (want.values == 0) continue;
            ASSERT_EQ(got.min, want.min) << a << ".." << b;
            ASSERT_EQ(got.max, want.max) << a << ".." << b;
            // Picking a minimum or maximum rounds nothing, but a sum of floats depends on the
            // order of adding, so only the mean gets a tolerance.
            ASSERT_NEAR(got.Mean(), want.Mean(), 1e-4) << a << ".." << b;
        }
    }
}

TEST(PlotColumnsTest, OneSpikeAmongAMonthStaysVisibleInItsColumn) {
    TemperatureRecord record;
    const std::uint16_t normal = SampleFor(20.0), spike = SampleFor(35.0);
    const int readings = 30 * 86400;
    const int spikeAt = 1'234'567;
    // LL because the last times are near 2,592,000,000 ms, more than a 32-bit int holds.
    for (int i = 0; i < readings; ++i) record.Add({i * 1'000LL, kWallStart + i * 1'000LL}, i == spikeAt ? spike : normal);
    const int width = 700;
    const auto columns = PlotColumns(record, 0, readings * 1'000LL, width);
    ASSERT_EQ(columns.size(), static_cast<std::size_t>(width));
    // 1'234'567 / 2'592'000 * 700 is about 333.4, so the spike belongs in column 333, among some
    // 3700 ordinary readings.
    const std::size_t spikeColumn = static_cast<std::size_t>(static_cast<double>(spikeAt) / readings * width);
    EXPECT_NEAR(columns[spikeColumn].readings.max, 35.0, 0.05);
    std::size_t withSpike = 0, joined = 0;
    for (const PlotColumn& column : columns) {
        withSpike += column.readings.max > 30;
        joined += column.joined;
        EXPECT_GT(column.readings.values, 0u);
    }
    // Exactly one: the spike is neither lost nor counted in the neighbouring column too.
    EXPECT_EQ(withSpike, 1u);
    EXPECT_EQ(joined, columns.size() - 1) << "only the first column has nothing to come from";
}

// A column is joined to the last one that has a value unless a break lies between their readings.
// With 3 columns of 3333 ms, the failure at 5'000 marks breaks at 5'000 and 6'000, inside column
// 1, so columns 1 and 2 both stand alone. In the last case the break is at 6'500, column 1's first
// reading, so column 2 still joins it.
TEST(PlotColumnsTest, GapsAreNeverJoined) {
    struct Case {
        const char* name;
        std::vector<Step> steps;
        int columns;
        std::vector<bool> joined;  // of the columns that have a value, in order
    };
    // Ten seconds of window: one reading a column at 10 columns, ten at one.
    const Case cases[] = {
        {"steady", {{0, 0, 20}, {1'000, 1'000, 21}, {2'000, 2'000, 22}}, 10, {false, true, true}},
        {"failed reading between", {{0, 0, 20}, {1'000, 1'000, {}}, {2'000, 2'000, 22}, {3'000, 3'000, 22}}, 10,
         {false, false, true}},
        {"empty columns between readings are crossed",
         {{0, 0, 20}, {1'000, 1'000, 21}, {2'000, 2'000, 22}}, 40, {false, true, true}},
        {"disconnected: no readings for longer than the limit",
         {{0, 0, 20}, {1'000, 1'000, 21}, {8'000, 8'000, 22}, {9'000, 9'000, 22}}, 10, {false, true, false, true}},
        // At a coarse scale a gap inside a column cuts the line on both sides.
        {"gap inside a column",
         {{0, 0, 20}, {1'000, 1'000, 20}, {2'000, 2'000, 20}, {3'000, 3'000, 20}, {4'000, 4'000, 20},
          {5'000, 5'000, {}}, {6'000, 6'000, 20}, {7'000, 7'000, 20}, {8'000, 8'000, 20}, {9'000, 9'000, 20}},
         3, {false, false, false}},
        {"break at a column's first reading cuts only before it",
         {{0, 0, 20}, {1'000, 1'000, 20}, {6'500, 6'500, 20}, {7'000, 7'000, 20}, {9'000, 9'000, 20}}, 3,
         {false, false, true}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        TemperatureRecord record(100);
        Feed(record, c.steps);
        std::vector<bool> joined;
        for (const PlotColumn& column : PlotColumns(record, 0, 10'000, c.columns)) {
            // Empty columns are left out, so the expected list stays the same at any width: with
            // 40 columns of 250 ms the readings fall in columns 0, 4 and 8, and still give three
            // entries.
            if (column.readings.values > 0) joined.push_back(column.joined);
        }
        EXPECT_EQ(joined, c.joined);
    }
}

}  // namespace
