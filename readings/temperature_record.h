#pragma once
// Every temperature reading of a run, kept in memory up to a fixed number
// of readings (the oldest go first), with what a plot and its figures need
// without walking the readings: min, max, sum and count over blocks of 16,
// 256, 4096... readings, so that any range is summed up in a few dozen
// steps whatever its length.
//
// Each reading has two times: the steady clock's, for spacing (a plot's x),
// and the wall clock's (UTC), for the time shown. A clock set back or
// forward moves only the wall times; the spacing stays true.
#include <cstddef>
#include <cstdint>
#include <memory>
#include <optional>
#include <vector>

struct ReadingTime {
    std::int64_t steadyMs = 0;  // any epoch, never going back
    std::int64_t wallMs = 0;    // UTC, milliseconds since 1970
};

struct Reading {
    ReadingTime time;
    std::optional<std::uint16_t> sample;  // none: a failed reading or the line lost
    double celsius = 0;                   // of the sample
    // The line is broken between this reading and the one before: this one
    // failed, or it came so long after the one before that nothing joins them.
    bool brokenBefore = false;
};

// Over a range of readings: the extremes and mean of those with a value,
// and how many breaks the range holds (see Reading::brokenBefore).
struct ReadingSummary {
    float min = 0, max = 0;
    double sum = 0;
    std::uint64_t values = 0;
    std::uint64_t breaks = 0;

    double Mean() const { return values ? sum / static_cast<double>(values) : 0; }
    void Add(const ReadingSummary& other);
};

class TemperatureRecord {
public:
    // 31 days of one reading a second, which leaves room for the gaps of a month.
    static constexpr std::size_t kMonthOfReadings = 31u * 86400u;
    // Readings further apart than this are not joined by the line.
    static constexpr std::int64_t kJoinLimitMs = 5000;

    explicit TemperatureRecord(std::size_t capacity = kMonthOfReadings);
    ~TemperatureRecord();
    TemperatureRecord(const TemperatureRecord&) = delete;
    TemperatureRecord& operator=(const TemperatureRecord&) = delete;

    // A reading taken at `time`; no sample for a failed one or a lost line.
    // A time before the newest reading's is taken as the newest's.
    void Add(ReadingTime time, std::optional<std::uint16_t> sample);

    // Readings are numbered from 0 in the order they came; the record holds
    // [First(), End()).
    std::uint64_t First() const { return end_ - size_; }
    std::uint64_t End() const { return end_; }
    std::size_t Size() const { return size_; }
    std::size_t Capacity() const { return capacity_; }
    bool Empty() const { return size_ == 0; }
    Reading At(std::uint64_t index) const;
    bool BrokenBefore(std::uint64_t index) const;  // At(index).brokenBefore, cheaper

    // The first reading held whose steady time is at or after steadyMs (End() if none).
    std::uint64_t FirstAtOrAfter(std::int64_t steadyMs) const;
    // The same, searching onwards from `from` (at or before the answer): a
    // few steps near it instead of a search of the whole record.
    std::uint64_t FirstAtOrAfter(std::int64_t steadyMs, std::uint64_t from) const;

    // Over [begin, end), clipped to what is held.
    ReadingSummary Summarize(std::uint64_t begin, std::uint64_t end) const;

    // What the record has allocated, in bytes; at most BytesAtCapacity().
    std::size_t BytesAllocated() const;
    std::size_t BytesAtCapacity() const;

private:
    struct Slot;
    struct Block;
    struct Level;

    const Slot& SlotAt(std::uint64_t index) const;
    Slot& SlotAt(std::uint64_t index);
    ReadingSummary SummaryOf(std::uint64_t index) const;
    std::int64_t SteadyAt(std::uint64_t index) const;
    std::uint64_t Search(std::int64_t steadyMs, std::uint64_t low, std::uint64_t high) const;

    std::size_t capacity_;
    int blockShift_ = 0;  // a block holds 1 << blockShift_ readings
    std::vector<std::unique_ptr<Slot[]>> blocks_;
    std::vector<Level> levels_;
    std::uint64_t end_ = 0;
    std::size_t size_ = 0;
    std::int64_t steadyBase_ = 0;  // the first reading's steady time
    std::int64_t lastSteadyMs_ = 0;
};
