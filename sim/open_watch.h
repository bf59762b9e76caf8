#pragma once
// Sees every open and close of one file, by any process: how the board
// notices the program taking and letting go of its side of the pty.
#include <string>
#include <vector>

namespace sim {

class OpenWatch {
public:
    OpenWatch();  // Fd() < 0 when the kernel refuses a watch
    ~OpenWatch();
    OpenWatch(const OpenWatch&) = delete;
    OpenWatch& operator=(const OpenWatch&) = delete;

    int Fd() const { return fd_; }  // readable when events are waiting

    // Watches path from now on instead of any earlier one.
    bool Watch(const std::string& path);
    void Stop();

    enum class Event { Opened, Closed };
    // The events of the current watch, oldest first; never blocks.
    std::vector<Event> Read();

private:
    int fd_ = -1;
    int wd_ = -1;
};

}  // namespace sim
