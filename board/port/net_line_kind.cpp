// Network ports as a kind of line: a URL, or a COMn the user mapped to one,
// is opened as a NetLine, which the handle then stands for.
#include <map>
#include <memory>
#include <mutex>

#include "board/network_ports.h"
#include "board/port/line_kind.h"
#include "board/port/net_line.h"
#include "board/port/net_socket.h"

namespace {

std::mutex linesLock;
std::map<HANDLE, std::unique_ptr<NetLine>, HandleOrder> lines;

// The lock covers the lookup alone, so a slow read on one line does not hold up the others. The
// pointer is good until Close takes the same handle, so a port must not be closed while another
// thread still uses it.
NetLine* LineOf(HANDLE port) {
    const std::lock_guard<std::mutex> hold(linesLock);
    const auto it = lines.find(port);
    return it == lines.end() ? nullptr : it->second.get();
}

bool Claims(std::string_view name, std::string* target) {
    *target = NetPortTarget(name);
    // *target is set even when the answer is false: a COM3 that nobody mapped comes back as
    // "COM3", which does not parse as a URL.
    return ParseNetPortName(*target).has_value();
}

// target: the URL Claims found.
HANDLE Open(std::string_view target, std::uint32_t baudRate) {
    const auto name = ParseNetPortName(target);
    NetFailure why = NetFailure::None;
    auto line = name ? NetLine::Open(*name, baudRate, &why) : nullptr;
    if (!line) return INVALID_HANDLE_VALUE;
    const HANDLE port = NetHandleFor(line->Descriptor());
    // Returning here destroys line, so no connection is left without a handle to reach it.
    if (port == INVALID_HANDLE_VALUE) return INVALID_HANDLE_VALUE;
    const std::lock_guard<std::mutex> hold(linesLock);
    lines[port] = std::move(line);
    return port;
}

void Close(HANDLE port) {
    std::unique_ptr<NetLine> line;
    {
        const std::lock_guard<std::mutex> hold(linesLock);
        const auto it = lines.find(port);
        if (it == lines.end()) return;
        line = std::move(it->second);
        lines.erase(it);
    }
    // The entry is already gone from the map, but line lives until the return: the handle is
    // released before the NetLine and its descriptor go, and the destructor runs outside
    // linesLock.
    ReleaseNetHandle(port);
}

bool Write(HANDLE port, const std::uint8_t* data, std::size_t size, std::size_t* written) {
    NetLine* line = LineOf(port);
    *written = 0;
    return line != nullptr && line->Write(data, size, written);
}

bool Read(HANDLE port, std::uint8_t* data, std::size_t size, std::size_t* received) {
    NetLine* line = LineOf(port);
    *received = 0;
    return line != nullptr && line->Read(data, size, received);
}

void DiscardInput(HANDLE port) {
    if (NetLine* line = LineOf(port)) line->DiscardInput();
}

}  // namespace

const LineKind& NetworkLine() {
    static const LineKind kind{Claims, Open, Close, Write, Read, DiscardInput};
    return kind;
}
