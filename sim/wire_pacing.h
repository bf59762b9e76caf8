#pragma once
// When the board's replies would be through on a real wire: each character
// takes BITS_PER_CHARACTER bit times at the configured speed, the line
// carries one character at a time each way, and the board answers a byte
// only once it has arrived whole.
#include <chrono>
#include <cstddef>
#include <cstdint>

namespace sim {

// One character's time on the wire; zero for speed 0 (not configured).
std::chrono::nanoseconds CharacterTime(std::uint32_t baud);

class WirePacing {
public:
    using Clock = std::chrono::steady_clock;

    // When the last of `replyBytes` reply bytes is through, for a byte that
    // reached us at `arrival`, held `late` after the board would answer.
    // `character` zero: no wire time, but replies still leave in order.
    Clock::time_point Due(Clock::time_point arrival, std::size_t replyBytes, std::chrono::nanoseconds character,
                          std::chrono::milliseconds late);

    // A reply due at `due` went out at `sent`.
    void Sent(Clock::time_point due, Clock::time_point sent);

    // Paced bytes timed from their arrival because they came later than one
    // character time after our last reply (or there was none): each adds
    // this side's lateness to the line's time. A busy host shows here.
    std::size_t OutsideWindow() const { return outsideWindow_; }

    void Restart() { *this = WirePacing{}; }  // a fresh line

private:
    Clock::time_point rxFree_{}, txFree_{};  // when each direction is next free
    Clock::time_point lastDue_{}, lastSent_{};
    bool haveLast_ = false;
    std::size_t outsideWindow_ = 0;
};

}  // namespace sim
