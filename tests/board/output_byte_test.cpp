/*
 * Pins down how four check boxes become the board's output byte and what sending does when no port
 * is open, so neither test needs a board.
 */
#include <gtest/gtest.h>

#include "board/board_link.h"

namespace {

TEST(OutputByteTest, CheckedPinsAreDrivenLow) {
    // A checked pin clears its bit in the upper half: 0xF0 minus 0x10 for PO4 gives 0xE0.
    struct Case {
        std::array<bool, 4> checked;  // PO4, PO5, PO6, PO7
        std::uint8_t byte;
    };
    const Case cases[] = {
        {{false, false, false, false}, 0xF0}, {{true, true, true, true}, 0x00},    {{true, false, false, false}, 0xE0},
        {{false, true, false, false}, 0xD0},  {{false, false, true, false}, 0xB0}, {{false, false, false, true}, 0x70},
        {{true, false, true, false}, 0xA0},   {{false, true, false, true}, 0x50},
    };
    for (const auto& c : cases) {
        EXPECT_EQ(OutputByte(c.checked), c.byte) << c.checked[0] << c.checked[1] << c.checked[2] << c.checked[3];
    }
}

TEST(OutputByteTest, NoPortOpenSucceedsWithoutSending) {
    EXPECT_EQ(UpdateOutputs(INVALID_HANDLE_VALUE, {true, false, true, false}), 1);
}

}  // namespace
