#pragma once
// Processing a running wx event loop's events from inside a test.
#include <chrono>
#include <functional>

// Processes events for `duration` (timer ticks included).
void PumpFor(std::chrono::milliseconds duration);

// Processes events until `done` holds or `timeout` passes; returns done().
bool PumpUntil(const std::function<bool()>& done, std::chrono::milliseconds timeout);
