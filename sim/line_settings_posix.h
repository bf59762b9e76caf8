#pragma once
#include "sim/device_types.h"

namespace sim {

// The slave's settings as seen through the master of a pty (Linux maps the
// master's termios requests to the slave). Empty settings when fd is closed.
LineSettings ReadLineSettings(int fd);

}  // namespace sim
