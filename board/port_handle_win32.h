#pragma once
// Win32's own HANDLE, INVALID_HANDLE_VALUE and BOOL.
#ifndef NOMINMAX
#define NOMINMAX  // windows.h's min and max macros break std::min and std::max
#endif
#include <windows.h>
