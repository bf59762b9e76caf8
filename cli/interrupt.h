#pragma once
// Ctrl-C (and on POSIX SIGTERM) as a request to stop, for the watch loop.
// One implementation per platform.
#include <chrono>

// From now on the first Ctrl-C only asks to stop; a second one ends the
// process the usual way.
void CatchInterrupt();

bool InterruptRequested();

// Waits until deadline; false when a stop was asked for before or meanwhile.
bool SleepUnlessInterrupted(std::chrono::steady_clock::time_point deadline);
