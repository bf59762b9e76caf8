/*
 * Plays the board behind the port functions in memory. A write logs its bytes and queues the
 * scripted answer, a read takes bytes from that queue, and a discard empties it. The free
 * functions at the end forward to the MemoryPort that current points to and, for reads and writes,
 * fail with EBADF when there is none.
 */
#include "memory_port.h"

#include <cerrno>

#include "board/port/port_io.h"

namespace memport {

namespace {
// Set by the constructor and cleared by the destructor, so the lifetimes of two ports must not
// overlap.
MemoryPort* current = nullptr;
}

// pending_ is copied from script_, not from the moved-from parameter; this needs script_ to be
// declared before it.
MemoryPort::MemoryPort(Script script) : script_(std::move(script)), pending_(script_.waiting) { current = this; }

MemoryPort::~MemoryPort() { current = nullptr; }

void MemoryPort::NoteLineFetched(int line) {
    Event e{Event::Kind::LineFetched};
    e.byte = static_cast<std::uint8_t>(line);
    log_.push_back(e);
}

void MemoryPort::CheckHandle(HANDLE port) {
    if (!(port == kHandle)) foreignHandle_ = true;
}

bool MemoryPort::Write(HANDLE port, const std::uint8_t* data, std::size_t size, std::size_t* written) {
    CheckHandle(port);
    // Failing calls are counted too, so the script's indexes match the calls as made.
    const std::size_t call = writes_++;
    *written = 0;
    // Logged byte by byte even when the call fails, so the log shows what was attempted.
    for (std::size_t i = 0; i < size; ++i) {
        Event e{Event::Kind::Write};
        e.byte = data[i];
        e.failed = script_.failingWrite == call;
        log_.push_back(e);
    }
    if (script_.failingWrite == call) {
        errno = EIO;
        return false;
    }
    // A held-back write still succeeds and still gets its answer; only the count stays 0.
    if (call >= script_.heldBack.size() || !script_.heldBack[call]) *written = size;
    if (call < script_.answers.size()) {
        const auto& answer = script_.answers[call];
        pending_.insert(pending_.end(), answer.begin(), answer.end());
    }
    return true;
}

bool MemoryPort::Read(HANDLE port, std::uint8_t* data, std::size_t size, std::size_t* received) {
    CheckHandle(port);
    const std::size_t call = reads_++;
    Event e{Event::Kind::Read};
    e.requested = size;
    *received = 0;
    if (script_.failingRead == call) {
        e.failed = true;
        log_.push_back(e);
        errno = EIO;
        return false;
    }
    // Asking for more than is queued gives a short read, and an empty queue gives success with 0
    // bytes.
    const std::size_t n = size < pending_.size() ? size : pending_.size();
    for (std::size_t i = 0; i < n; ++i) data[i] = pending_[i];
    pending_.erase(pending_.begin(), pending_.begin() + static_cast<std::ptrdiff_t>(n));
    *received = n;
    e.data.assign(data, data + n);
    log_.push_back(e);
    return true;
}

void MemoryPort::Discard(HANDLE port) {
    CheckHandle(port);
    pending_.clear();
    log_.push_back(Event{Event::Kind::Discard});
}

}  // namespace memport

// The seam itself, linked instead of a platform's.

bool PortWrite(HANDLE port, const std::uint8_t* data, std::size_t size, std::size_t* written) {
    *written = 0;
    if (memport::current == nullptr) {
        errno = EBADF;
        return false;
    }
    return memport::current->Write(port, data, size, written);
}

bool PortRead(HANDLE port, std::uint8_t* data, std::size_t size, std::size_t* received) {
    *received = 0;
    if (memport::current == nullptr) {
        errno = EBADF;
        return false;
    }
    return memport::current->Read(port, data, size, received);
}

void PortDiscardInput(HANDLE port) {
    if (memport::current != nullptr) memport::current->Discard(port);
}
