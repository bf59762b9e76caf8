// pelidrome-board built without wxWidgets: no window, so no display needed.
#include "sim/window/board_display.h"

namespace sim {

bool OpenBoardDisplay(std::string* why) {
    *why = "built without a window";
    return false;
}

bool PlaceOnSomeScreen(const WindowGeometry&, std::string*) { return true; }

void WhenDisplayLost(std::function<void()>) {}

}  // namespace sim
