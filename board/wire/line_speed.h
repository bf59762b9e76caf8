#pragma once
// Line speeds by number, including those termios has no B-constant for
// (14400). Implemented per kernel interface.
#include <cstdint>

// Sets input and output speed on fd's current settings. False with errno.
bool SetLineSpeed(int fd, std::uint32_t baud);

// The output speed fd is set to, in bit/s; 0 when it cannot be read.
std::uint32_t GetLineSpeed(int fd);

// Drivers report the rate their clock divides down to (14397 for 14400); a
// UART frame tolerates a 2 % mismatch.
constexpr bool SpeedWithinTolerance(std::uint32_t actual, std::uint32_t requested) {
    const std::uint64_t off = actual > requested ? actual - requested : requested - actual;
    return off * 50 <= requested;
}
