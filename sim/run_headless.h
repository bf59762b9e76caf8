#pragma once
// The board without a window, for pelidrome-board --headless: changes
// reported on standard output, "t C" lines on standard input.
#include <chrono>
#include <string>

#include "sim/virtual_board.h"

namespace sim {

// Reports the board's state, then every change, until a byte arrives on
// stopFd or standard output is gone. changeFd becomes readable when the
// board changes (its listener writes there). registered: name is the COMn
// the board claimed, which a hang-up gives up.
void RunHeadless(VirtualBoard& board, const std::string& name, bool registered, int stopFd, int changeFd,
                 bool trace, std::chrono::steady_clock::time_point start);

}  // namespace sim
