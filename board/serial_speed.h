#pragma once
// Line speeds by number, including those termios has no B-constant for
// (14400). Implemented per kernel interface.
#include <cstdint>

// Sets input and output speed on fd's current settings. False with errno.
bool SetLineSpeed(int fd, std::uint32_t baud);

// The output speed fd is set to, in bit/s; 0 when it cannot be read.
std::uint32_t GetLineSpeed(int fd);
