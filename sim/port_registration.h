#pragma once
// The pty's entry in the per-user port directory, as the program resolves
// "COMn" (board/port_names_posix.h).
#include <optional>
#include <string>

namespace sim {

// Links COMn -> target in UserPortDirectory(), creating the directory 0700
// when absent. n == 0 takes the first free n. An entry is free when it is
// missing or a link whose target is gone. Returns the entry's path.
std::optional<std::string> RegisterPort(int n, const std::string& target, std::string* name,
                                        std::string* error);

// Removes the entry if it still points at target.
void UnregisterPort(const std::string& entry, const std::string& target);

}  // namespace sim
