// The port-I/O seam on the kinds of line: the open records which kind made
// the handle, and every call after it goes there; a call that fails leaves
// its cause with the port.
#include <mutex>
#include <utility>
#include <vector>

#include "board/board_link.h"
#include "board/port/line_kind.h"
#include "board/port/port_io.h"

namespace {

// Kinds other than the serial device, in the order they are asked.
const std::vector<const LineKind*>& OtherKinds() {
    static const std::vector<const LineKind*> kinds{&NetworkLine()};
    return kinds;
}

// Few ports are open at once: a short list, looked through under a lock.
std::mutex openLock;
std::vector<std::pair<HANDLE, const LineKind*>> openPorts;

void Remember(HANDLE port, const LineKind& kind) {
    const std::lock_guard<std::mutex> hold(openLock);
    openPorts.emplace_back(port, &kind);
}

// The cause of each port's last failed exchange, taken as its call failed:
// the thread's last error is anybody's after that (a window system's call,
// a write to the log).
std::vector<std::pair<HANDLE, int>> failures;

void Forget(HANDLE port) {
    const std::lock_guard<std::mutex> hold(openLock);
    std::erase_if(openPorts, [port](const auto& entry) { return entry.first == port; });
    std::erase_if(failures, [port](const auto& entry) { return entry.first == port; });
}

// ok, having kept the cause when the call failed. The error is read before
// anything else runs, the lock included.
bool Kept(HANDLE port, bool ok) {
    if (ok) return true;
    const int error = PortLastError();
    const std::lock_guard<std::mutex> hold(openLock);
    for (auto& [failed, cause] : failures) {
        if (failed == port) {
            cause = error;
            return false;
        }
    }
    failures.emplace_back(port, error);
    return false;
}

}  // namespace

LineChoice ChooseLineKind(std::string_view portName) {
    std::string target;
    for (const LineKind* kind : OtherKinds())
        if (kind->claims(portName, &target)) return {kind, std::move(target)};
    return {&SerialLine(), std::string(portName)};
}

const LineKind& LineKindOf(HANDLE port) {
    const std::lock_guard<std::mutex> hold(openLock);
    for (const auto& [open, kind] : openPorts)
        if (open == port) return *kind;
    return SerialLine();
}

HANDLE OpenBoardPort(const char* portName, std::uint32_t baudRate) {
    const LineChoice choice = ChooseLineKind(portName);
    const LineKind& kind = *choice.kind;
    const HANDLE port = kind.open(choice.target, baudRate);
    if (port == INVALID_HANDLE_VALUE) return port;
    Forget(port);  // a handle closed behind this layer's back left its entries
    if (&kind != &SerialLine()) Remember(port, kind);
    return port;
}

void CloseBoardPort(HANDLE port) {
    if (port == INVALID_HANDLE_VALUE) return;
    const LineKind& kind = LineKindOf(port);
    Forget(port);
    kind.close(port);
}

bool PortWrite(HANDLE port, const std::uint8_t* data, std::size_t size, std::size_t* written) {
    const LineKind& kind = LineKindOf(port);
    return Kept(port, kind.write(port, data, size, written));
}

bool PortRead(HANDLE port, std::uint8_t* data, std::size_t size, std::size_t* received) {
    const LineKind& kind = LineKindOf(port);
    return Kept(port, kind.read(port, data, size, received));
}

int PortExchangeError(HANDLE port) {
    const std::lock_guard<std::mutex> hold(openLock);
    for (const auto& [failed, cause] : failures)
        if (failed == port) return cause;
    return 0;
}

void PortDiscardInput(HANDLE port) { LineKindOf(port).discardInput(port); }
