#include "sim/wire_pacing.h"

#include <algorithm>

#include "board/wire/wire_contract.h"

namespace sim {

std::chrono::nanoseconds CharacterTime(std::uint32_t baud) {
    if (baud == 0) return {};
    return std::chrono::nanoseconds(BITS_PER_CHARACTER * 1'000'000'000LL / baud);
}

WirePacing::Clock::time_point WirePacing::Due(Clock::time_point arrival, std::size_t replyBytes,
                                              std::chrono::nanoseconds character, std::chrono::milliseconds late) {
    const auto c = character;
    Clock::time_point start = arrival;
    if (c.count() > 0 && haveLast_ && arrival >= lastSent_ && arrival - lastSent_ <= c) {
        // A byte within one character time of our last reply answers it:
        // time it from when that reply was due, not from when it got
        // through. Our wake-up lateness and the pty's hand-over (tens of
        // microseconds a turn) do not exist on a wire and would add up
        // over a 165-byte update. Any other byte is timed from its arrival.
        start = lastDue_;
    } else if (c.count() > 0) {
        ++outsideWindow_;
    }
    start = std::max(start, rxFree_);
    const auto arrived = start + c;
    rxFree_ = arrived;
    const auto due = std::max(arrived + late, txFree_) + c * static_cast<long long>(replyBytes);
    txFree_ = due;
    return due;
}

void WirePacing::Sent(Clock::time_point due, Clock::time_point sent) {
    lastDue_ = due;
    lastSent_ = sent;
    haveLast_ = true;
}

}  // namespace sim
