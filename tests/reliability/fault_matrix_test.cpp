// Every board operation against every fault the virtual board can play, at
// each byte of the operation: the result, where the wire stops, how long it
// blocks, and that the next operation on the healed board is clean.
#include <gtest/gtest.h>

#include <chrono>
#include <optional>
#include <string>
#include <thread>
#include <vector>

#include "board/board_link.h"
#include "board/board_port.h"
#include "sim/virtual_board.h"
#include "res/string_table.h"
#include "tests/support/board_bytes.h"
#include "tests/support/lcd_wire.h"
#include "tests/support/served_board.h"
#include "tests/support/time_helpers.h"

namespace {

using Clock = std::chrono::steady_clock;
using Bytes = std::vector<std::uint8_t>;
using Kind = sim::Fault::Kind;
using namespace std::chrono_literals;

constexpr std::string_view kLine1 = res::kGreetingLine1;
constexpr std::string_view kLine2 = res::kGreetingLine2;
constexpr std::array<bool, 4> kChecked = {true, false, true, false};  // PO4 and PO6 lit: 0xA0

enum class Op { Lcd, Outputs, Adc };

Bytes Wire(Op op) {
    switch (op) {
        case Op::Lcd: return LcdWire(kLine1, kLine2);
        case Op::Outputs: return {0xDD, 0xA0};
        case Op::Adc: return {0xD3, 0x00};
    }
    return {};
}

// The operation's own result: a BOOL for the LCD and the outputs, else a BoardResult.
int RunOp(Op op, HANDLE port, std::uint32_t* sample) {
    switch (op) {
        case Op::Lcd: return UpdateLcd(port, kLine1, kLine2);
        case Op::Outputs: return UpdateOutputs(port, kChecked);
        case Op::Adc: return ReadAdc(port, 0, *sample);
    }
    return -99;
}

bool IsOperand(Op op, std::size_t at) { return op == Op::Lcd ? at >= 2 && at % 2 == 0 : at == 1; }

int AsOpResult(Op op, BoardResult code) { return op == Op::Adc ? code : (code == BOARD_OK ? 1 : 0); }

// One fault played at byte `at` of an operation, with what the protocol
// makes of it.
struct Case {
    std::string name;
    Op op;
    sim::Fault fault;
    BoardResult code;
    enum class Wire { Whole, UpTo, Resent, ResentAndStop } wire;
    std::chrono::milliseconds atLeast, below;
    std::vector<std::size_t> positions;  // empty: every byte of the operation
};

// The operand a failure leaves the firmware waiting for: one it never
// executed (silenced, or refused twice), or the one after a command byte it
// executed while the program had already given up on its reply.
std::optional<std::uint8_t> AwaitedOperand(const Case& c, std::size_t at) {
    if (c.code == BOARD_OK) return std::nullopt;
    const Bytes wire = Wire(c.op);
    const bool operand = IsOperand(c.op, at);
    switch (c.fault.kind) {
        case Kind::Silence:
        case Kind::Repeat:
            if (operand) return wire[at];
            break;
        case Kind::LateReply:
            if (!operand && !(c.op == Op::Lcd && at == 0)) return wire[at + 1];
            break;
        default: break;
    }
    return std::nullopt;
}

void PrintTo(const Case& c, std::ostream* os) { *os << c.name; }

Bytes ExpectedWire(const Case& c, std::size_t at) {
    const Bytes whole = Wire(c.op);
    const Bytes upTo(whole.begin(), whole.begin() + static_cast<std::ptrdiff_t>(at + 1));
    switch (c.wire) {
        case Case::Wire::Whole: return whole;
        case Case::Wire::UpTo: return upTo;
        case Case::Wire::Resent: {
            Bytes w = whole;
            w.insert(w.begin() + static_cast<std::ptrdiff_t>(at + 1), whole[at]);
            return w;
        }
        case Case::Wire::ResentAndStop: {
            Bytes w = upTo;
            w.push_back(whole[at]);
            return w;
        }
    }
    return {};
}

const std::vector<std::size_t> kLcdSample = {0, 2, 3, 4, 35, 36, 68};  // start, instruction, char, address, last

std::vector<Case> FastCases() {
    std::vector<Case> cases;
    const auto add = [&](const char* name, const sim::Fault& f, BoardResult code, Case::Wire wire,
                         std::chrono::milliseconds atLeast = 0ms, std::chrono::milliseconds below = 1000ms,
                         std::vector<std::size_t> lcdPositions = {}) {
        const char* ops[] = {"Lcd", "Outputs", "Adc"};
        for (const Op op : {Op::Lcd, Op::Outputs, Op::Adc}) {
            cases.push_back({std::string(ops[static_cast<int>(op)]) + "_" + name, op, f, code, wire, atLeast, below,
                             op == Op::Lcd ? lcdPositions : std::vector<std::size_t>{}});
        }
    };
    add("Reject", sim::Fault::At(Kind::Reject, 0), BOARD_REJECTED, Case::Wire::UpTo);
    add("RepeatOnce", sim::Fault::Repeat(0, 1), BOARD_OK, Case::Wire::Resent);
    add("RepeatTwice", sim::Fault::Repeat(0, 2), BOARD_NO_REPLY, Case::Wire::ResentAndStop);
    add("Garbage", sim::Fault::Garbage(0, 0x00), BOARD_NO_REPLY, Case::Wire::UpTo);
    add("GarbageAck", sim::Fault::Garbage(0, 0xFB), BOARD_NO_REPLY, Case::Wire::UpTo);
    add("HangUp", sim::Fault::At(Kind::HangUp, 0), BOARD_IO_ERROR, Case::Wire::UpTo);
    add("Unasked", sim::Fault::Unasked(0, {0xF1, 0xFE}), BOARD_OK, Case::Wire::Whole);
    add("LateWithinTimeout", sim::Fault::Late(0, 300ms), BOARD_OK, Case::Wire::Whole, 300ms, 1300ms, {0, 4, 68});
    add("ShortAdcElsewhere", sim::Fault::At(Kind::ShortAdc, 0), BOARD_OK, Case::Wire::Whole, 0ms, 1000ms, {0, 4, 68});
    // The ADC operand itself comes below, among the slow cases.
    for (Case& c : cases) {
        if (c.op == Op::Adc && c.fault.kind == Kind::ShortAdc) c.positions = {0};
    }
    return cases;
}

// Each of these waits out the 2 s reply time-out, so each position is a
// test of its own and ctest -j runs them side by side.
std::vector<Case> SlowCases() {
    std::vector<Case> cases;
    const auto add = [&](const char* name, Op op, const sim::Fault& f, BoardResult code, Case::Wire wire,
                         std::size_t at) {
        const char* ops[] = {"Lcd", "Outputs", "Adc"};
        cases.push_back({std::string(ops[static_cast<int>(op)]) + "_" + name + "_at" + std::to_string(at),
                         op,
                         f,
                         code,
                         wire,
                         1900ms,
                         3500ms,
                         {at}});
    };
    for (const std::size_t at : {0u, 2u, 4u, 36u, 68u}) {
        add("Silence", Op::Lcd, sim::Fault::At(Kind::Silence, 0), BOARD_NO_REPLY, Case::Wire::UpTo, at);
        add("LateBeyondTimeout", Op::Lcd, sim::Fault::Late(0, 2500ms), BOARD_NO_REPLY, Case::Wire::UpTo, at);
    }
    for (const Op op : {Op::Outputs, Op::Adc}) {
        for (const std::size_t at : {0u, 1u}) {
            add("Silence", op, sim::Fault::At(Kind::Silence, 0), BOARD_NO_REPLY, Case::Wire::UpTo, at);
            add("LateBeyondTimeout", op, sim::Fault::Late(0, 2500ms), BOARD_NO_REPLY, Case::Wire::UpTo, at);
        }
    }
    add("ShortAdc", Op::Adc, sim::Fault::At(Kind::ShortAdc, 0), BOARD_NO_REPLY, Case::Wire::Whole, 1);
    return cases;
}

using Param = std::tuple<Case, Serving>;

class FaultMatrix : public ::testing::TestWithParam<Param> {};

TEST_P(FaultMatrix, StopsWhereTheProtocolSaysAndTheNextOperationIsClean) {
    const Case& c = std::get<0>(GetParam());
    const Serving lineKind = std::get<1>(GetParam());
    std::vector<std::size_t> positions = c.positions;
    if (positions.empty()) {
        for (std::size_t i = 0; i < Wire(c.op).size(); ++i) positions.push_back(i);
    }
    for (const std::size_t at : positions) {
        SCOPED_TRACE("fault at byte " + std::to_string(at));
        auto board = sim::VirtualBoard::Create();
        ASSERT_NE(board, nullptr);
        const ServedBoard served = ServeBoard(*board, lineKind);
        EXPECT_FALSE(served.name.empty()) << served.error;
        const BoardPort port(served.name, 38400);
        ASSERT_TRUE(port.IsOpen()) << port.Error();
        sim::Fault fault = c.fault;
        fault.atByte = at;
        board->AddFault(fault);

        constexpr std::uint32_t kUntouched = 0xDEADBEEF;
        std::uint32_t sample = kUntouched;
        const auto start = Clock::now();
        const int got = RunOp(c.op, port.Handle(), &sample);
        const auto took = Clock::now() - start;

        EXPECT_EQ(got, AsOpResult(c.op, c.code));
        EXPECT_GE(took, c.atLeast);
        EXPECT_LT(took, c.below);
        const Bytes expected = ExpectedWire(c, at);
        // Whatever the program sent after a failure would be on the line by now.
        if (c.code != BOARD_OK) std::this_thread::sleep_for(20ms);
        EXPECT_EQ(testsupport::ReceivedBytes(*board), expected);
        if (c.op == Op::Adc) {
            if (c.code == BOARD_OK) {
                EXPECT_EQ(sample, board->State().sample);
            } else {
                EXPECT_EQ(sample, kUntouched);
            }
        }

        // A late reply must have landed before the next operation, so that
        // it is stale input there and not still on its way.
        if (fault.kind == Kind::LateReply && c.code != BOARD_OK) {
            WaitFor([&] { return testsupport::SentBytes(*board).size() >= at + 1; }, 2s, 5ms);
            ASSERT_GE(testsupport::SentBytes(*board).size(), at + 1) << "the late reply never came";
            // Written to the pty is not yet readable on the far side.
            std::this_thread::sleep_for(50ms);
        }

        board->ClearFaults();
        if (const auto operand = AwaitedOperand(c, at)) {
            // Nothing resynchronises the line after a failure, so the firmware
            // would take the next command byte as this operand; hand it over.
            EXPECT_EQ(SendByte(port.Handle(), *operand), BOARD_OK);
        }
        board->ClearTrace();
        const auto again = Clock::now();
        std::uint32_t nextSample = kUntouched;
        const int next = RunOp(c.op, port.Handle(), &nextSample);
        if (fault.kind == Kind::HangUp) {
            // The line is gone for good: an I/O error at once, nothing sent.
            EXPECT_EQ(next, AsOpResult(c.op, BOARD_IO_ERROR));
            EXPECT_LT(Clock::now() - again, 1s);
            EXPECT_TRUE(testsupport::ReceivedBytes(*board).empty());
        } else {
            EXPECT_EQ(next, AsOpResult(c.op, BOARD_OK));
            EXPECT_LT(Clock::now() - again, 1s);
            if (c.op == Op::Adc) {
                EXPECT_EQ(nextSample, board->State().sample);
            }
            // A stale reply taken as an answer would shift the data bytes.
            std::uint32_t probe = kUntouched;
            EXPECT_EQ(ReadAdc(port.Handle(), 0, probe), BOARD_OK);
            EXPECT_EQ(probe, board->State().sample);
            Bytes wire = Wire(c.op);
            wire.insert(wire.end(), {0xD3, 0x00});
            EXPECT_EQ(testsupport::ReceivedBytes(*board), wire);
        }
        if (HasFailure()) break;  // one position's report is enough
    }
}

std::string CaseName(const ::testing::TestParamInfo<Param>& info) {
    const char* lines[] = {"", "_Listen", "_Ser2net"};
    return std::get<0>(info.param).name + lines[static_cast<int>(std::get<1>(info.param))];
}

// Over the network, the slow cases at the first byte of each operation and
// in the middle of an LCD update.
std::vector<Case> SlowNetCases() {
    std::vector<Case> cases;
    for (const Case& c : SlowCases()) {
        const std::size_t at = c.positions.front();
        if (at == 0 || (c.op == Op::Lcd && at == 36) || c.fault.kind == Kind::ShortAdc) cases.push_back(c);
    }
    return cases;
}

const auto kNetLines = ::testing::Values(Serving::Listen, Serving::Ser2net);

INSTANTIATE_TEST_SUITE_P(Fast, FaultMatrix,
                         ::testing::Combine(::testing::ValuesIn(FastCases()), ::testing::Values(Serving::Pty)), CaseName);
INSTANTIATE_TEST_SUITE_P(Slow, FaultMatrix,
                         ::testing::Combine(::testing::ValuesIn(SlowCases()), ::testing::Values(Serving::Pty)), CaseName);
INSTANTIATE_TEST_SUITE_P(FastNet, FaultMatrix, ::testing::Combine(::testing::ValuesIn(FastCases()), kNetLines),
                         CaseName);
INSTANTIATE_TEST_SUITE_P(SlowNet, FaultMatrix, ::testing::Combine(::testing::ValuesIn(SlowNetCases()), kNetLines),
                         CaseName);

}  // namespace
