// The port-I/O seam on the kinds of line: the open records which kind made
// the handle, and every call after it goes there.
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

void Forget(HANDLE port) {
    const std::lock_guard<std::mutex> hold(openLock);
    std::erase_if(openPorts, [port](const auto& entry) { return entry.first == port; });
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
    if (port != INVALID_HANDLE_VALUE && &kind != &SerialLine()) Remember(port, kind);
    return port;
}

void CloseBoardPort(HANDLE port) {
    if (port == INVALID_HANDLE_VALUE) return;
    const LineKind& kind = LineKindOf(port);
    Forget(port);
    kind.close(port);
}

bool PortWrite(HANDLE port, const std::uint8_t* data, std::size_t size, std::size_t* written) {
    return LineKindOf(port).write(port, data, size, written);
}

bool PortRead(HANDLE port, std::uint8_t* data, std::size_t size, std::size_t* received) {
    return LineKindOf(port).read(port, data, size, received);
}

void PortDiscardInput(HANDLE port) { LineKindOf(port).discardInput(port); }
