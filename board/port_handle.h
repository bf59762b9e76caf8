#pragma once
// The port handle as the platform spells it: Win32's HANDLE, or our own
// equivalent on POSIX. INVALID_HANDLE_VALUE means "no port open".
#ifdef _WIN32
#include "board/port_handle_win32.h"
#else
#include "board/port_handle_posix.h"
#endif
