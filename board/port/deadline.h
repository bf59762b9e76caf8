#pragma once
// Deadlines of the port layer's waits, on the monotonic clock.
#include "board/port/port_layer.h"

#include <chrono>

// What is left of the time until deadline, in poll()'s milliseconds.
inline int RemainingMs(std::chrono::steady_clock::time_point deadline) {
    const auto left =
        std::chrono::duration_cast<std::chrono::milliseconds>(deadline - std::chrono::steady_clock::now()).count();
    return left > 0 ? static_cast<int>(left) : 0;
}
