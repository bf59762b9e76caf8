#pragma once
// The board's replies waiting for their time on the wire, written to the
// pty's master when due.
#include <chrono>
#include <cstddef>
#include <cstdint>
#include <deque>
#include <vector>

#include "sim/wire_pacing.h"
#include "sim/wire_trace.h"

namespace sim {

class ReplyQueue {
public:
    using Clock = std::chrono::steady_clock;

    void SetPacing(bool on) { pacing_ = on; }  // replies take the configured speed's wire time
    void SetLatency(std::chrono::milliseconds latency) { latency_ = latency; }

    // Queues bytes to go once the byte that arrived at `arrival` and the
    // reply have crossed the wire of `master`, `late` after the board would
    // have answered.
    void Schedule(std::vector<std::uint8_t> bytes, Clock::time_point arrival, std::chrono::milliseconds late,
                  int master);

    struct Flushed {
        Clock::time_point next = Clock::time_point::max();  // the next deadline; max() when none
        bool wantOut = false;                                // the master is full: poll for POLLOUT
        bool wrote = false;
    };
    // Writes what is due to `master`, tracing each byte as it goes.
    Flushed Flush(int master, WireTrace& trace);

    void Clear() {
        queue_.clear();
        pending_ = 0;
    }
    void Restart() { wire_.Restart(); }  // a fresh line
    // Reply bytes queued and not yet written.
    std::size_t PendingBytes() const { return pending_; }
    std::size_t PacedOutsideWindow() const { return wire_.OutsideWindow(); }

private:
    struct Pending {
        Clock::time_point due;
        std::vector<std::uint8_t> bytes;
        std::size_t done = 0;
    };

    bool pacing_ = false;
    std::chrono::milliseconds latency_{0};
    WirePacing wire_;
    std::deque<Pending> queue_;
    std::size_t pending_ = 0;
};

}  // namespace sim
