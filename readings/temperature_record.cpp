/*
 * Stores readings in a ring of packed slots and, beside it, rings of buckets that sum up ever
 * longer runs of them. Add writes the slot and updates one bucket in each level, so both always
 * describe the same readings; Summarize combines whole buckets with single slots at the edges. A
 * reading's number never changes, and its place in any ring is found from it by modulo. Steady
 * times are kept from going back, which the searches by time rely on.
 */
#include "readings/temperature_record.h"

#include <algorithm>

#include "board/wire/thermistor.h"

// 16 bytes a reading: the steady time since the first reading (48 bits of
// milliseconds, some 8900 years) with the sample, and the wall time with
// the flags.
struct TemperatureRecord::Slot {
    std::uint64_t steadyAndSample;
    // The wall time sits above kFlagBits low bits; it may be negative.
    std::uint64_t wallAndFlags;
};

namespace {

constexpr std::uint64_t kHasSample = 1;
constexpr std::uint64_t kBrokenBefore = 2;
constexpr int kFlagBits = 8;
constexpr std::size_t kBlockSlots = 65536;  // 1 MiB: allocated as the record fills
// The constructor's shift grows by 4 a level because 16 is 1 << 4; the two must change together.
constexpr std::uint64_t kFanOut = 16;

struct Bucket {
    double sum = 0;
    float min = 0, max = 0;
    std::uint32_t values = 0;
    std::uint32_t breaks = 0;
};

}  // namespace

// Reading i belongs to bucket (i >> shift) % ringSize. The span must be a power of two, since its
// multiples are found by masking.
struct TemperatureRecord::Level {
    int shift;           // a bucket covers 1 << shift readings
    std::uint64_t span;  // readings a bucket covers
    std::vector<Bucket> ring;
    std::size_t ringSize;
};

namespace {

// Every sample's degrees, worked out once: the summaries meet thousands of
// raw readings for every picture.
float CelsiusOf(std::uint16_t sample) {
    static const std::vector<float> table = [] {
        // One entry for each 16-bit value, so the lookup needs no range check.
        std::vector<float> t(65536);
        for (std::uint32_t s = 0; s < t.size(); ++s) t[s] = static_cast<float>(TemperatureFromAdc(s));
        return t;
    }();
    return table[sample];
}

}  // namespace

void ReadingSummary::Add(const ReadingSummary& other) {
    // Without values, min and max are just zeros and must not enter the extremes. Breaks are added
    // regardless, as a failed reading has a break but no value.
    if (other.values) {
        min = values ? std::min(min, other.min) : other.min;
        max = values ? std::max(max, other.max) : other.max;
        sum += other.sum;
        values += other.values;
    }
    breaks += other.breaks;
}

// The default of 2678400 readings gives blocks of 65536 slots and is rounded up to 41 full blocks,
// 2686976 readings. A capacity of 100 gets one block of 128 slots but still holds 100. Zero is
// taken as 1.
TemperatureRecord::TemperatureRecord(std::size_t capacity) {
    // Blocks of a power of two, so that finding a slot takes no division
    // but the ring's own.
    std::size_t blockSlots = 1;
    while (blockSlots < std::min(kBlockSlots, std::max<std::size_t>(capacity, 1))) blockSlots *= 2;
    while ((std::size_t{1} << blockShift_) < blockSlots) ++blockShift_;
    capacity_ = std::max<std::size_t>(capacity, 1);
    if (capacity_ > blockSlots) capacity_ = (capacity_ + blockSlots - 1) / blockSlots * blockSlots;
    blocks_.resize((capacity_ + blockSlots - 1) / blockSlots);
    int shift = 4;
    for (std::uint64_t span = kFanOut; span <= capacity_; span *= kFanOut, shift += 4) {
        // The readings held can begin and end inside a bucket, hence two more than the whole ones.
        // A capacity below 16 gets no levels.
        levels_.push_back({shift, span, {}, static_cast<std::size_t>(capacity_ / span + 2)});
    }
}

// Defined here because destroying the members needs the full Slot and Level types.
TemperatureRecord::~TemperatureRecord() = default;

// Allocates nothing, so the index must be of a reading already added; the other overload creates
// the block on first use.
const TemperatureRecord::Slot& TemperatureRecord::SlotAt(std::uint64_t index) const {
    const std::size_t at = static_cast<std::size_t>(index % capacity_);
    return blocks_[at >> blockShift_][at & ((std::size_t{1} << blockShift_) - 1)];
}

TemperatureRecord::Slot& TemperatureRecord::SlotAt(std::uint64_t index) {
    const std::size_t at = static_cast<std::size_t>(index % capacity_);
    auto& block = blocks_[at >> blockShift_];
    if (!block) block = std::make_unique<Slot[]>(std::size_t{1} << blockShift_);
    return block[at & ((std::size_t{1} << blockShift_) - 1)];
}

void TemperatureRecord::Add(ReadingTime time, std::optional<std::uint16_t> sample) {
    if (end_ == 0) steadyBase_ = lastSteadyMs_ = time.steadyMs;
    // A time that goes back is raised to the newest one, so steady times stay sorted and the
    // difference packed below is never negative.
    const std::int64_t steady = std::max(time.steadyMs, lastSteadyMs_);
    bool broken = !sample;
    if (end_ > 0) {
        // Read before the new slot is written: with a capacity of 1 both are the same slot. A gap
        // of exactly kJoinLimitMs still joins.
        const bool beforeFailed = (SlotAt(end_ - 1).wallAndFlags & kHasSample) == 0;
        broken = broken || beforeFailed || steady - lastSteadyMs_ > kJoinLimitMs;
    }
    lastSteadyMs_ = steady;

    Slot& slot = SlotAt(end_);
    slot.steadyAndSample = static_cast<std::uint64_t>(steady - steadyBase_) << 16 | sample.value_or(0);
    slot.wallAndFlags = static_cast<std::uint64_t>(time.wallMs) << kFlagBits | (sample ? kHasSample : 0) |
                        (broken ? kBrokenBefore : 0);

    const float celsius = sample ? CelsiusOf(*sample) : 0.0f;
    for (Level& level : levels_) {
        const std::size_t at = static_cast<std::size_t>((end_ >> level.shift) % level.ringSize);
        if (level.ring.size() <= at) {
            // Grown by doubling up to its size, never past it.
            if (level.ring.capacity() <= at) {
                // Reserved by hand because the vector's own growth could pass ringSize, and with
                // it the limit BytesAtCapacity gives.
                level.ring.reserve(std::min(level.ringSize, std::max<std::size_t>(64, 2 * level.ring.capacity())));
            }
            level.ring.resize(at + 1);
        }
        Bucket& bucket = level.ring[at];
        // The first reading of a span clears what the ring's previous lap left in the bucket.
        if ((end_ & (level.span - 1)) == 0) bucket = Bucket{};
        if (sample) {
            bucket.min = bucket.values ? std::min(bucket.min, celsius) : celsius;
            bucket.max = bucket.values ? std::max(bucket.max, celsius) : celsius;
            bucket.sum += celsius;
            ++bucket.values;
        }
        if (broken) ++bucket.breaks;
    }
    ++end_;
    // Once full, size_ stays put while end_ grows, so First() moves on and the oldest reading is
    // dropped.
    size_ = std::min(size_ + 1, capacity_);
}

// The index is not checked; it must lie in [First(), End()).
Reading TemperatureRecord::At(std::uint64_t index) const {
    const Slot& slot = SlotAt(index);
    Reading reading;
    reading.time.steadyMs = steadyBase_ + static_cast<std::int64_t>(slot.steadyAndSample >> 16);
    // Made signed before the shift, so that times before 1970 keep their sign.
    reading.time.wallMs = static_cast<std::int64_t>(slot.wallAndFlags) >> kFlagBits;
    if (slot.wallAndFlags & kHasSample) {
        reading.sample = static_cast<std::uint16_t>(slot.steadyAndSample & 0xFFFF);
        reading.celsius = TemperatureFromAdc(*reading.sample);
    }
    reading.brokenBefore = (slot.wallAndFlags & kBrokenBefore) != 0;
    return reading;
}

std::int64_t TemperatureRecord::SteadyAt(std::uint64_t index) const {
    return steadyBase_ + static_cast<std::int64_t>(SlotAt(index).steadyAndSample >> 16);
}

// Binary search for the first reading in [low, high) not before steadyMs; among equal times it
// finds the earliest, and it returns high if there is none.
std::uint64_t TemperatureRecord::Search(std::int64_t steadyMs, std::uint64_t low, std::uint64_t high) const {
    while (low < high) {
        const std::uint64_t middle = low + (high - low) / 2;
        if (SteadyAt(middle) < steadyMs) {
            low = middle + 1;
        } else {
            high = middle;
        }
    }
    return low;
}

std::uint64_t TemperatureRecord::FirstAtOrAfter(std::int64_t steadyMs) const { return Search(steadyMs, First(), End()); }

std::uint64_t TemperatureRecord::FirstAtOrAfter(std::int64_t steadyMs, std::uint64_t from) const {
    std::uint64_t low = std::clamp(from, First(), End());
    // Strides that double until one passes the time, then a search within the last.
    std::uint64_t stride = 1;
    while (low < End() && SteadyAt(low) < steadyMs) {
        const std::uint64_t next = std::min(low + stride, End());
        // The answer lies after low and at most at next. If it is 10 readings past the start, the
        // strides test 1, 3, 7 and 15, and the search covers 8 to 15.
        if (next == End() || SteadyAt(next) >= steadyMs) return Search(steadyMs, low + 1, next);
        low = next;
        stride *= 2;
    }
    return low;
}

ReadingSummary TemperatureRecord::SummaryOf(std::uint64_t index) const {
    const Slot& slot = SlotAt(index);
    ReadingSummary summary;
    if (slot.wallAndFlags & kHasSample) {
        // Uses the same float table as the buckets, so a reading counts alike whether it is met
        // singly or in a bucket.
        summary.min = summary.max = CelsiusOf(static_cast<std::uint16_t>(slot.steadyAndSample & 0xFFFF));
        summary.sum = summary.min;
        summary.values = 1;
    }
    summary.breaks = (slot.wallAndFlags & kBrokenBefore) ? 1 : 0;
    return summary;
}

// For [10, 300), all held, it takes 6 single readings up to 16, 15 buckets of 16 up to 256, two
// more up to 288, then 12 single readings: 35 steps for 290 readings.
ReadingSummary TemperatureRecord::Summarize(std::uint64_t begin, std::uint64_t end) const {
    begin = std::max(begin, First());
    end = std::min(end, End());
    ReadingSummary summary;
    while (begin < end) {
        // The widest whole bucket that starts here, else one reading.
        auto level = std::find_if(levels_.rbegin(), levels_.rend(), [&](const Level& l) {
            return (begin & (l.span - 1)) == 0 && begin + l.span <= end;
        });
        if (level == levels_.rend()) {
            summary.Add(SummaryOf(begin));
            ++begin;
            continue;
        }
        // A bucket is used only if its whole span lies within the clipped range, so one still
        // filling or partly dropped is never read.
        const Bucket& bucket = level->ring[static_cast<std::size_t>((begin >> level->shift) % level->ringSize)];
        summary.Add({bucket.min, bucket.max, bucket.sum, bucket.values, bucket.breaks});
        begin += level->span;
    }
    return summary;
}

bool TemperatureRecord::BrokenBefore(std::uint64_t index) const {
    return (SlotAt(index).wallAndFlags & kBrokenBefore) != 0;
}

std::size_t TemperatureRecord::BytesAllocated() const {
    std::size_t bytes = 0;
    // Blocks not yet reached by the ring count as nothing.
    for (const auto& block : blocks_) bytes += block ? (std::size_t{1} << blockShift_) * sizeof(Slot) : 0;
    for (const Level& level : levels_) bytes += level.ring.capacity() * sizeof(Bucket);
    return bytes;
}

std::size_t TemperatureRecord::BytesAtCapacity() const {
    std::size_t bytes = blocks_.size() * (std::size_t{1} << blockShift_) * sizeof(Slot);
    for (const Level& level : levels_) bytes += level.ringSize * sizeof(Bucket);
    return bytes;
}
