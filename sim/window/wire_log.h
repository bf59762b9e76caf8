#pragma once
// The bytes on the line as lines of text, oldest dropped past a limit.
#include <chrono>
#include <cstddef>
#include <deque>
#include <string>
#include <vector>

#include "sim/virtual_board.h"

namespace sim {

class WireLog {
public:
    static constexpr std::size_t kDefaultLimit = 5000;

    explicit WireLog(std::chrono::steady_clock::time_point start, std::size_t limit = kDefaultLimit)
        : start_(start), limit_(limit) {}

    struct Line {
        std::string time;       // seconds since start, "12.345678"
        std::string direction;  // "PC→board" or "board→PC"
        std::string byte;       // "D5"
        std::string Text() const;
    };

    // Returns how many lines were dropped from the front to stay in the limit.
    std::size_t Append(const std::vector<TraceEntry>& entries);
    void Clear() { lines_.clear(); }
    const std::deque<Line>& Lines() const { return lines_; }

    // Writes every line as plain UTF-8 text; false with the reason in *error.
    bool Save(const std::string& path, std::string* error) const;

private:
    std::chrono::steady_clock::time_point start_;
    std::size_t limit_;
    std::deque<Line> lines_;
};

}  // namespace sim
