#pragma once
// The first step of every open, shared by OpenBoardPort and the ports
// probe: the device reached for one program alone, its line left as it is.
#include "board/port/port_layer.h"

#include <string_view>

#include "board/port_handle.h"

// The port behind name opened exclusively (on POSIX also flock()ed), or
// INVALID_HANDLE_VALUE with the cause in the last error (PortLastError).
HANDLE OpenPortDevice(std::string_view name);
