// The serial device on Win32, one kind of line (line_kind.h): synchronous I/O
// on a handle whose time-outs give every read and write a 2000 ms total
// deadline.
#include <winsock2.h>
#include <windows.h>

#include "board/board_link.h"
#include "board/port/line_settings.h"
#include "board/port/line_kind.h"
#include "board/port/port_open.h"
#include "board/port/port_names_win32.h"

HANDLE OpenPortDevice(std::string_view name) {
    // "COM1"-"COM9" go to the system as the list shows them; COM10 and up
    // need the device namespace.
    return CreateFileA(Win32PortPath(name).c_str(), GENERIC_READ | GENERIC_WRITE, 0, nullptr, OPEN_EXISTING, 0,
                       nullptr);
}

static HANDLE SerialOpen(std::string_view portName, std::uint32_t baudRate) {
    HANDLE port = OpenPortDevice(portName);
    if (port == INVALID_HANDLE_VALUE) return INVALID_HANDLE_VALUE;
    if (!ConfigureLine(port, baudRate)) {
        // The caller wants the configuration's cause, not the close's.
        const DWORD error = GetLastError();
        CloseHandle(port);
        SetLastError(error);
        return INVALID_HANDLE_VALUE;
    }
    return port;
}

static void SerialClose(HANDLE port) {
    if (port != INVALID_HANDLE_VALUE) CloseHandle(port);
}

int PortLastError() { return static_cast<int>(GetLastError()); }

bool PortLineGone(int lastError) {
    switch (static_cast<DWORD>(lastError)) {
        // What the USB-serial drivers give on a handle whose adapter was
        // pulled; access denied, too, since this handle was open before.
        case ERROR_BAD_COMMAND:
        case ERROR_DEVICE_REMOVED:
        case ERROR_DEVICE_NOT_CONNECTED:
        case ERROR_GEN_FAILURE:
        case ERROR_OPERATION_ABORTED:
        case ERROR_ACCESS_DENIED:
        // Wine, once the far end of the pty has hung up.
        case ERROR_NOT_READY:
        // A network port's connection closed or broken (NetLine).
        case WSAECONNRESET:
        case WSAECONNABORTED:
        case WSAENOTCONN: return true;
        default: return false;
    }
}

static bool SerialWrite(HANDLE port, const std::uint8_t* data, std::size_t size, std::size_t* written) {
    DWORD count = 0;
    const BOOL ok = WriteFile(port, data, static_cast<DWORD>(size), &count, nullptr);
    *written = count;
    // A peer that hung up makes the write fail at once (Wine: error 21,
    // ERROR_NOT_READY): that is how a lost line shows on Win32.
    return ok != FALSE;
}

static bool SerialRead(HANDLE port, std::uint8_t* data, std::size_t size, std::size_t* received) {
    DWORD count = 0;
    const BOOL ok = ReadFile(port, data, static_cast<DWORD>(size), &count, nullptr);
    *received = count;
    if (!ok) return false;
    if (count == size) return true;
    // A read that times out on a silent board and one on a line whose other
    // end is gone look the same on Win32: success, bytes missing. Only the
    // port's state tells them apart: ClearCommError fails once the device is
    // gone (Wine: error 21, as the next write would) and succeeds on a live
    // line. It also clears line errors, which nothing here reports anyway.
    DWORD errors = 0;
    return ClearCommError(port, &errors, nullptr) != FALSE;
}

static void SerialDiscardInput(HANDLE port) { PurgeComm(port, PURGE_RXCLEAR); }

const LineKind& SerialLine() {
    static const LineKind serial{[](std::string_view, std::string*) { return true; }, SerialOpen, SerialClose, SerialWrite,
                                 SerialRead, SerialDiscardInput};
    return serial;
}
