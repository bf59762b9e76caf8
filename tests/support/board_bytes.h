#pragma once
// The bytes the virtual board saw in one direction, for tests that compare
// them whole.
#include <cstdint>
#include <vector>

#include "sim/virtual_board.h"

namespace testsupport {

inline std::vector<std::uint8_t> ReceivedBytes(const sim::VirtualBoard& board) {
    return sim::BytesOf(board.Trace(), sim::TraceEntry::Direction::FromProgram);
}

inline std::vector<std::uint8_t> SentBytes(const sim::VirtualBoard& board) {
    return sim::BytesOf(board.Trace(), sim::TraceEntry::Direction::ToProgram);
}

}  // namespace testsupport
