#pragma once
// The display the board window needs, checked before the board registers,
// so that a board without one says so and leaves nothing behind.
#include <functional>
#include <string>

#include "sim/view/geometry.h"

namespace sim {

// Opens the window system's display; false with the reason when there is none.
bool OpenDeviceDisplay(std::string* why);

// Whether a window at the geometry's place shows at least its corner on one
// of the display's screens. Needs OpenDeviceDisplay first.
bool PlaceOnSomeScreen(const WindowGeometry& geometry, std::string* screens);

// When the connection to the display is lost the toolkit ends the process at
// once; cleanup runs first. Needs OpenDeviceDisplay first.
void WhenDisplayLost(std::function<void()> cleanup);

}  // namespace sim
