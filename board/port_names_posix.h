#pragma once
// How the program's port names map to devices on POSIX systems.
#include <string>
#include <string_view>

// $XDG_RUNTIME_DIR/pelidrome, or /tmp/pelidrome-<uid> without XDG_RUNTIME_DIR.
std::string UserPortDirectory();

// True when dir is a real directory owned by this user and closed to others
// (mode 0700): only then may its entries be trusted.
bool PortDirectoryTrusted(const std::string& dir);

// The n of "COMn" (n >= 1, no leading zero), or 0 for any other name.
int ComPortNumber(std::string_view name);

// "COMn" (n >= 1): the trusted port directory's entry when it exists, else
// /dev/ttyS<n-1>. A name starting with "/" is returned as it is. Anything
// else is returned unchanged (and will fail to open).
std::string ResolvePortName(std::string_view name);
