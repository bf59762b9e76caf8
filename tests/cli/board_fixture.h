#pragma once
// A virtual board on a fresh pty in a private runtime directory, and the
// wire an operation should put on it.
#include <gtest/gtest.h>

#include <memory>
#include <string>
#include <string_view>
#include <vector>

#include "board/board_link.h"
#include "sim/virtual_board.h"
#include "tests/cli/cli_process.h"
#include "tests/support/lcd_wire.h"
#include "tests/support/temp_runtime_dir.h"

namespace clitest {

using Bytes = std::vector<std::uint8_t>;

inline Bytes Repeat(const Bytes& bytes, int times) {
    Bytes out;
    for (int i = 0; i < times; ++i) out.insert(out.end(), bytes.begin(), bytes.end());
    return out;
}

inline const Bytes kAdcWire{CMD_READ_ADC, 0x00};

class BoardFixture : public ::testing::Test {
protected:
    void SetUp() override {
        board_ = sim::VirtualBoard::Create();
        ASSERT_NE(board_, nullptr);
    }

    sim::VirtualBoard& Board() { return *board_; }

    // The arguments with --port naming the board's pty.
    std::vector<std::string> OnBoard(std::vector<std::string> args) const {
        args.insert(args.begin(), {"--port", board_->SlavePath()});
        return args;
    }

    Outcome Run(const std::vector<std::string>& args, const std::string& input = "") {
        return RunCli(OnBoard(args), input);
    }

    testsupport::TempRuntimeDir runtime_;
    std::unique_ptr<sim::VirtualBoard> board_;
};

}  // namespace clitest
