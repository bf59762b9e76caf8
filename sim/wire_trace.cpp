/*
 * Records bytes with their times and direction, and lets a thread wait until enough bytes have
 * come from the program. AddReceived wakes the waiters; the owner's mutex guards entries and count
 * alike.
 */
#include "sim/wire_trace.h"

#include <utility>

namespace sim {

std::vector<std::uint8_t> BytesOf(const std::vector<TraceEntry>& trace, TraceEntry::Direction direction) {
    std::vector<std::uint8_t> bytes;
    for (const TraceEntry& e : trace)
        if (e.direction == direction) bytes.push_back(e.byte);
    return bytes;
}

void WireTrace::AddReceived(std::chrono::steady_clock::time_point t, std::uint8_t byte) {
    entries_.push_back({t, TraceEntry::Direction::FromProgram, byte});
    ++received_;
    receivedChanged_.notify_all();
}

void WireTrace::AddSent(std::chrono::steady_clock::time_point t, std::uint8_t byte) {
    entries_.push_back({t, TraceEntry::Direction::ToProgram, byte});
}

std::vector<TraceEntry> WireTrace::Take() { return std::exchange(entries_, {}); }

bool WireTrace::WaitForReceived(std::unique_lock<std::mutex>& lock, std::size_t n, std::chrono::milliseconds timeout) {
    // The lock is released while waiting, so AddReceived can run; false means the timeout passed
    // with fewer than n bytes.
    return receivedChanged_.wait_for(lock, timeout, [&] { return received_ >= n; });
}

}  // namespace sim
