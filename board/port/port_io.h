#pragma once
// The port-I/O seam under the protocol: the board library's goes to the
// port's kind of line (port_lines.cpp, line_kind.h); the fuzzer's is in
// memory.
#include "board/port/port_layer.h"

#include <cstddef>
#include <cstdint>

#include "board/port_handle.h"

// Writes size bytes, waiting at most PORT_TIMEOUT_MS in all. Returns false
// only when the platform call fails; a write held back past the deadline
// succeeds with *written < size.
bool PortWrite(HANDLE port, const std::uint8_t* data, std::size_t size, std::size_t* written);

// Reads up to size bytes, returning as soon as all are in or PORT_TIMEOUT_MS
// after the call began, with however many arrived. Returns false when the
// call fails, including a hang-up of the other end.
bool PortRead(HANDLE port, std::uint8_t* data, std::size_t size, std::size_t* received);

// Drops whatever input is already waiting.
void PortDiscardInput(HANDLE port);
