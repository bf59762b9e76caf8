#pragma once
// The command line's words for scripted faults and standing modes.
#include <optional>
#include <string>
#include <string_view>

#include "sim/device_types.h"

namespace sim {

// Byte index N counts from 0; byte values are hex, "0x" optional.
//   silence@N  reject@N  repeat@N[xCOUNT]  garbage@N[=HH]  late@N:MS[ms]
//   shortadc@N  hangup@N  unasked@N=HH[,HH...]
std::optional<Fault> ParseFault(std::string_view text, std::string* error);

// normal | silent | reject | repeat
std::optional<Mode> ParseMode(std::string_view word);

}  // namespace sim
