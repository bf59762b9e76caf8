/*
 * Turns trace entries into lines of text, keeps the newest of them up to a limit, and saves the
 * kept lines to a file. Entries pass through Append into a queue, which Save writes out oldest
 * first.
 */
#include "sim/window/wire_log.h"

#include <cerrno>
#include <cstdio>
#include <cstring>
#include <fstream>

namespace sim {

std::string WireLog::Line::Text() const { return time + " " + direction + " " + byte; }

std::size_t WireLog::Append(const std::vector<TraceEntry>& entries) {
    for (const TraceEntry& e : entries) {
        char time[32], byte[4];
        std::snprintf(time, sizeof time, "%.6f", std::chrono::duration<double>(e.time - start_).count());
        std::snprintf(byte, sizeof byte, "%02X", e.byte);
        const bool in = e.direction == TraceEntry::Direction::FromProgram;
        lines_.push_back({time, in ? "PC→board" : "board→PC", byte});
    }
    std::size_t dropped = 0;
    while (lines_.size() > limit_) {
        lines_.pop_front();
        ++dropped;
    }
    return dropped;
}

bool WireLog::Save(const std::string& path, std::string* error) const {
    // A stale errno must not pass for the reason of this failure.
    errno = 0;
    std::ofstream out(path, std::ios::binary | std::ios::trunc);
    if (out) {
        for (const Line& l : lines_) out << l.Text() << '\n';
        // Closing flushes the buffer, so a write that fails this late still shows in the stream
        // state tested below.
        out.close();
    }
    if (!out) {
        *error = std::strerror(errno != 0 ? errno : EIO);
        return false;
    }
    return true;
}

}  // namespace sim
