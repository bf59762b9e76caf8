#pragma once
// The kinds of line a port can be: a serial device today, more (a network
// connection) beside it. The open chooses the kind once, from the name
// (ChooseLineKind); every later call on the port goes to that kind through
// the port-I/O seam (port_lines.cpp), so the protocol above never asks.
#include "board/port/port_layer.h"

#include <cstddef>
#include <cstdint>
#include <string>
#include <string_view>

#include "board/port_handle.h"

struct LineKind {
    // True for the names this kind opens, with *target what open is then to
    // be given (the name, or what it stands for); the serial device takes
    // the rest. Whatever the name is looked up in is read here, once.
    bool (*claims)(std::string_view portName, std::string* target);
    // The open port, or INVALID_HANDLE_VALUE with the cause in the last error.
    // A kind whose line is no Win32 file handle (a socket) returns a handle
    // of its own that stands for it, and keeps what it stands for itself.
    HANDLE (*open)(std::string_view target, std::uint32_t baudRate);
    void (*close)(HANDLE port);
    // As PortWrite, PortRead and PortDiscardInput (port_io.h) promise. A
    // write or read that fails returns with its cause in the last error and
    // makes no call after the one that failed (the seam keeps the cause).
    bool (*write)(HANDLE port, const std::uint8_t* data, std::size_t size, std::size_t* written);
    bool (*read)(HANDLE port, std::uint8_t* data, std::size_t size, std::size_t* received);
    void (*discardInput)(HANDLE port);
};

// This platform's serial device (serial_line_posix.cpp, serial_line_win32.cpp).
const LineKind& SerialLine();

// rfc2217:// and socket:// ports, and COMn names mapped to them
// (net_line_kind.cpp).
const LineKind& NetworkLine();

struct LineChoice {
    const LineKind* kind;
    std::string target;  // what kind->open is given
};
// The kind that opens portName: the first that claims it, else the serial
// device (given the name itself). The one place the kind is chosen.
LineChoice ChooseLineKind(std::string_view portName);

// The kind port was opened as; the serial device for a handle this layer
// did not open (a test's own descriptor).
const LineKind& LineKindOf(HANDLE port);
