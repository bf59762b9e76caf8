#pragma once
// The board window's event loop, for pelidrome-board; the run without a
// window is sim/run_headless.h.
#include <chrono>
#include <optional>
#include <string>

#include "sim/net_reach.h"
#include "sim/virtual_board.h"
#include "sim/view/geometry.h"

namespace sim {

// Shows the window until it is closed or SIGINT/SIGTERM arrives; returns the
// exit status (non-zero when no display could be opened). reach: served over
// the network, how the dialog gets there.
int RunDeviceWindow(VirtualBoard& board, const std::string& portName, std::chrono::steady_clock::time_point start,
                   const std::optional<WindowGeometry>& geometry, const std::optional<NetReach>& reach,
                   const char* argv0);

}  // namespace sim
