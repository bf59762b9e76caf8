#pragma once
// What both platforms take for a COM name.
#include <string_view>

// The n of "COMn" (n >= 1, decimal digits, no leading zero), or 0 for any
// other name.
int ComPortNumber(std::string_view name);
