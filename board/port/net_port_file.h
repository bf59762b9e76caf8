#pragma once
// The port names file on disk, one file per platform (net_port_file_posix.cpp,
// net_port_file_win32.cpp): read only when it is one to trust, and changed
// whole under a lock, so that a reader never sees half of it and writers at
// the same time each keep the others' changes.
#include "board/port/port_layer.h"

#include <cstddef>
#include <functional>
#include <optional>
#include <string>

// Far more than any person keeps: a larger file is refused, not read.
inline constexpr std::size_t kPortNamesFileLimit = 1024 * 1024;

// The file's text. nullopt when it is absent (*problem empty) or not to be
// read: not a regular file (a FIFO, a device, a directory), larger than the
// limit, another user's, or open to others' changes (*problem says which).
std::optional<std::string> ReadPortNamesText(const std::string& file, std::string* problem);

// The file's new text from its present one ("" when absent); nullopt with
// *error leaves the file as it is.
using PortNamesChange = std::function<std::optional<std::string>(const std::string& text, std::string* error)>;
// Applies change under the file's lock (a file beside it) and puts the
// result in place at once: written to a new file of a unique name, then
// renamed over it. False with *error.
bool ChangePortNamesFile(const std::string& file, const PortNamesChange& change, std::string* error);
