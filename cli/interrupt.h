#pragma once
// Ctrl-C (and on POSIX SIGTERM and SIGHUP) as a request to stop, so that a
// command ends between two exchanges, never between a command byte and its
// operand. One implementation per platform.
#include <chrono>

// From now on the first Ctrl-C only asks to stop; a second one ends the
// process the usual way. A blocked write to standard output returns.
void CatchInterrupt();

bool InterruptRequested();

// Waits until deadline; false when a stop was asked for before or meanwhile.
bool SleepUnlessInterrupted(std::chrono::steady_clock::time_point deadline);

// Ends the process as the stop request would have ended it uncaught.
[[noreturn]] void EndAsInterrupted();
