#pragma once
// How the program's port names map to devices on POSIX systems.
#include "board/port/port_layer.h"

#include <string>
#include <string_view>

#include "board/wire/com_name.h"
#include "board/wire/port_directory.h"

// "COMn" (n >= 1): the trusted port directory's entry when it is Live or a
// Mapping, else /dev/ttyS<n-1>. A name starting with "/" is returned as it
// is. Anything else is returned unchanged (and will fail to open).
std::string ResolvePortName(std::string_view name);
