#pragma once
// Judges a logged exchange against the protocol on its own terms, without
// the board-link code: what must have been written, when the operation had
// to stop, and what it had to return.
#include <cstdint>
#include <optional>
#include <string>
#include <vector>

#include "memory_port.h"

namespace oracle {

// One step of an operation as the protocol lays it out.
struct Step {
    // A line may be fetched at either of two points: where FetchLineEarly
    // stands, or else where FetchLineLate does.
    enum class Kind { Byte, FetchLine, FetchLineEarly, FetchLineLate, AdcData };
    Kind kind;
    std::uint8_t value = 0;  // Byte: the logical byte; FetchLine: the line
};

inline Step Byte(std::uint8_t value) { return {Step::Kind::Byte, value}; }

struct Verdict {
    std::string violation;                // empty when the log keeps the protocol
    int result = 0;                       // the BoardResult the operation must give
    std::optional<std::uint32_t> sample;  // AdcData: the sample it must deliver
};

Verdict Judge(const std::vector<memport::Event>& log, const std::vector<Step>& steps);

// The steps of the operations.
std::vector<Step> LcdSteps(const std::string& line1, const std::string& line2, bool fetched);
std::uint8_t ExpectedOutputByte(const bool checked[4]);

}  // namespace oracle
