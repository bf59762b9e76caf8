#pragma once
// What the board server holds for each side of a client: bounded by its
// caller, emptied from the front without moving what is left each time.
#include <cstddef>
#include <cstdint>
#include <deque>
#include <vector>

namespace sim {

// Bytes waiting to be written: the front is an offset, and what is left is
// moved down only once it is the smaller half.
class ByteQueue {
public:
    void Append(const std::uint8_t* data, std::size_t size);
    const std::uint8_t* Data() const { return bytes_.data() + head_; }
    std::size_t Size() const { return bytes_.size() - head_; }
    bool Empty() const { return Size() == 0; }
    void Consume(std::size_t n);
    void Clear();
    // Gives the memory back, for a client that has gone.
    void Release();
    std::size_t Capacity() const { return bytes_.capacity(); }

private:
    std::vector<std::uint8_t> bytes_;
    std::size_t head_ = 0;
};

// What goes to the client: the board's data (already escaped) and our own
// Telnet commands, in order. A purge drops the data and keeps the commands,
// knowing which is which from how they were queued, never by decoding.
class ClientQueue {
public:
    void AppendData(const std::uint8_t* escaped, std::size_t size);
    void AppendCommand(const std::vector<std::uint8_t>& command);
    const std::uint8_t* Data() const { return bytes_.Data(); }
    std::size_t Size() const { return bytes_.Size(); }
    bool Empty() const { return bytes_.Empty(); }
    void Consume(std::size_t n);
    // The data not yet begun on its way; a piece of data partly sent is
    // finished, since its rest may hold half an escaped 0xFF.
    void DropData();
    void Release();
    std::size_t Capacity() const { return bytes_.Capacity(); }

private:
    struct Span {
        std::size_t size;
        bool command;
    };
    void Append(const std::uint8_t* data, std::size_t size, bool command);

    ByteQueue bytes_;
    std::deque<Span> spans_;
    std::size_t frontSent_ = 0;  // of spans_.front()
};

}  // namespace sim
