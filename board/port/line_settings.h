#pragma once
// The line as the board needs it, set on an open port: baudRate, 8 data bits,
// even parity, 1 stop bit, raw binary, XON/XOFF off, and on Win32 the
// PORT_TIMEOUT_MS deadlines. One implementation per platform.
#include "board/port/port_layer.h"

#include <cstdint>

#include "board/port_handle.h"

// False with the cause in the platform's last error (PortLastError).
bool ConfigureLine(HANDLE port, std::uint32_t baudRate);
