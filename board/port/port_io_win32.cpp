// Serial port on Win32: synchronous I/O on a handle whose time-outs give every
// read and write a 2000 ms total deadline.
#include <winsock2.h>
#include <windows.h>

#include <map>
#include <memory>
#include <mutex>

#include "board/board_link.h"
#include "board/port/net_line.h"
#include "board/port/net_port_names.h"
#include "board/port/line_settings.h"
#include "board/port/port_io.h"
#include "board/port/port_names_win32.h"

namespace {

// A network port's HANDLE is an event of its own, a value no other handle
// has, standing for its line here.
std::mutex netMutex;
std::map<HANDLE, std::unique_ptr<NetLine>> netLines;

NetLine* NetLineOf(HANDLE port) {
    std::lock_guard lk(netMutex);
    const auto it = netLines.find(port);
    return it == netLines.end() ? nullptr : it->second.get();
}

HANDLE OpenNetPort(const NetPortName& name, std::uint32_t baudRate) {
    NetFailure why = NetFailure::None;
    auto line = NetLine::Open(name, baudRate, &why);
    if (!line) return INVALID_HANDLE_VALUE;
    const HANDLE key = CreateEventA(nullptr, TRUE, FALSE, nullptr);
    if (key == nullptr) return INVALID_HANDLE_VALUE;
    std::lock_guard lk(netMutex);
    netLines[key] = std::move(line);
    return key;
}

}  // namespace

HANDLE OpenBoardPort(const char* portName, std::uint32_t baudRate) {
    // The one place where the kind of line is chosen.
    if (const auto net = ParseNetPortName(NetPortTarget(portName))) return OpenNetPort(*net, baudRate);
    // "COM1"-"COM9" go to the system as the list shows them; COM10 and up
    // need the device namespace.
    HANDLE port = CreateFileA(Win32PortPath(portName).c_str(), GENERIC_READ | GENERIC_WRITE, 0, nullptr, OPEN_EXISTING,
                              0, nullptr);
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

void CloseBoardPort(HANDLE port) {
    if (port == INVALID_HANDLE_VALUE) return;
    {
        std::lock_guard lk(netMutex);
        netLines.erase(port);
    }
    CloseHandle(port);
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

bool PortWrite(HANDLE port, const std::uint8_t* data, std::size_t size, std::size_t* written) {
    if (NetLine* net = NetLineOf(port)) return net->Write(data, size, written);
    DWORD count = 0;
    const BOOL ok = WriteFile(port, data, static_cast<DWORD>(size), &count, nullptr);
    *written = count;
    // A peer that hung up makes the write fail at once (Wine: error 21,
    // ERROR_NOT_READY): that is how a lost line shows on Win32.
    return ok != FALSE;
}

bool PortRead(HANDLE port, std::uint8_t* data, std::size_t size, std::size_t* received) {
    if (NetLine* net = NetLineOf(port)) return net->Read(data, size, received);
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

void PortDiscardInput(HANDLE port) {
    if (NetLine* net = NetLineOf(port))
        net->DiscardInput();
    else
        PurgeComm(port, PURGE_RXCLEAR);
}
