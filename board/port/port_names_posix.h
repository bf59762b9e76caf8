#pragma once
// How the program's port names map to devices on POSIX systems.
#include "board/port/port_layer.h"

#include <string>
#include <string_view>

#include "board/wire/com_name.h"
#include "board/wire/port_directory.h"

// Where a port name leads, found once for an open or a diagnosis: the path
// to open and the port directory's entry that decided it.
struct PortRoute {
    std::string path;
    Registration registration = Registration::None;

    // The entry claims the name but offers nothing to open (a virtual board
    // unplugged or gone, an entry that is no serial device): the name fails
    // as a pulled adapter's does, and never reaches another device.
    bool LeadsNowhere() const { return path.empty() && registration != Registration::None; }
};

// "COMn" (n >= 1): the trusted port directory's entry when it is Live or a
// Mapping; nothing (LeadsNowhere) for any other entry; /dev/ttyS<n-1> only
// when there is no entry. A name starting with "/" is taken as it is.
// Anything else is left unchanged (and will fail to open).
PortRoute RoutePort(std::string_view name);

// RoutePort(name).path.
std::string ResolvePortName(std::string_view name);
