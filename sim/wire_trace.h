#pragma once
// Every byte that crossed the wire, each way, with when it did.
#include <chrono>
#include <condition_variable>
#include <cstddef>
#include <cstdint>
#include <mutex>
#include <vector>

#include "sim/device_types.h"

namespace sim {

// The bytes of one direction, in the order they crossed.
std::vector<std::uint8_t> BytesOf(const std::vector<TraceEntry>& trace, TraceEntry::Direction direction);

// Guarded by its owner's mutex, which WaitForReceived is given locked.
class WireTrace {
public:
    void AddReceived(std::chrono::steady_clock::time_point t, std::uint8_t byte);
    void AddSent(std::chrono::steady_clock::time_point t, std::uint8_t byte);

    const std::vector<TraceEntry>& Entries() const { return entries_; }
    std::vector<TraceEntry> Take();
    void Clear() { entries_.clear(); }

    // Bytes from the program since the start; Take and Clear keep the count.
    std::size_t ReceivedCount() const { return received_; }
    bool WaitForReceived(std::unique_lock<std::mutex>& lock, std::size_t n, std::chrono::milliseconds timeout);

private:
    std::vector<TraceEntry> entries_;
    std::size_t received_ = 0;
    std::condition_variable receivedChanged_;
};

}  // namespace sim
