// pelidrome-board built without wxWidgets: headless only.
#include "sim/window/run_window.h"

namespace sim {

bool BoardWindowAvailable() { return false; }

int RunBoardWindow(VirtualBoard&, const std::string&, std::chrono::steady_clock::time_point,
                   const std::optional<WindowGeometry>&, const char*) {
    return 1;
}

}  // namespace sim
