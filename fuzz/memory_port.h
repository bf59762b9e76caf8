#pragma once
// The port-I/O seam in memory, for the fuzzer and its corpus replay: every
// write is answered from a script, every call is logged, and chosen read or
// write calls fail. Reads never wait: what is not in the script never comes.
#include <cstddef>
#include <cstdint>
#include <optional>
#include <vector>

#include "board/port_handle.h"

namespace memport {

struct Event {
    enum class Kind { Discard, Write, Read, LineFetched };
    explicit Event(Kind k) : kind(k) {}
    Kind kind;
    std::uint8_t byte = 0;           // Write: the byte; LineFetched: the line
    std::size_t requested = 0;       // Read
    std::vector<std::uint8_t> data;  // Read: what it delivered
    bool failed = false;             // Write, Read: the call reported failure
};

struct Script {
    std::vector<std::uint8_t> waiting;               // input pending before the first call
    std::vector<std::vector<std::uint8_t>> answers;  // what arrives after write call i
    std::vector<bool> heldBack;                      // write call i reports 0 bytes written
    std::optional<std::size_t> failingWrite;         // index of the write call that fails
    std::optional<std::size_t> failingRead;          // index of the read call that fails
};

// While one exists, the seam functions act on it.
class MemoryPort {
public:
    explicit MemoryPort(Script script);
    ~MemoryPort();
    MemoryPort(const MemoryPort&) = delete;
    MemoryPort& operator=(const MemoryPort&) = delete;

    static constexpr HANDLE kHandle{1000};

    const std::vector<Event>& Log() const { return log_; }
    void NoteLineFetched(int line);
    // True when a seam call came with a handle other than kHandle.
    bool SawForeignHandle() const { return foreignHandle_; }

    bool Write(HANDLE port, const std::uint8_t* data, std::size_t size, std::size_t* written);
    bool Read(HANDLE port, std::uint8_t* data, std::size_t size, std::size_t* received);
    void Discard(HANDLE port);

private:
    void CheckHandle(HANDLE port);

    Script script_;
    std::vector<std::uint8_t> pending_;
    std::size_t writes_ = 0;
    std::size_t reads_ = 0;
    std::vector<Event> log_;
    bool foreignHandle_ = false;
};

}  // namespace memport
