#pragma once
// Where a path leads, for the port directory's links and the device nodes
// behind them. POSIX only.
#include <string>

// The path with every link followed; "" when it leads nowhere.
std::string RealPath(const std::string& path);

// What the link at path names, unfollowed; "" when path is no link (or the
// target does not fit a path).
std::string ReadLink(const std::string& path);
