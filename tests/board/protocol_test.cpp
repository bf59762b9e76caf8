// The protocol and the board operations over a real pty, against the
// virtual board.
#include <gtest/gtest.h>

#include <cerrno>

#include <chrono>
#include <thread>
#include <vector>

#include "board/board_link.h"
#include "board/board_port.h"
#include "sim/virtual_board.h"
#include "res/string_table.h"
#include "tests/support/lcd_wire.h"
#include "tests/support/time_helpers.h"
#include "tests/support/board_bytes.h"

namespace {

using Bytes = std::vector<std::uint8_t>;
using Clock = std::chrono::steady_clock;
using sim::Fault;
using Kind = sim::Fault::Kind;
using namespace std::chrono_literals;

constexpr std::string_view kGreeting1 = res::kGreetingLine1;
constexpr std::string_view kGreeting2 = res::kGreetingLine2;

// Each test has its own board and an open port to it. port_ is declared after board_, so it is
// destroyed first and closes its end while the board still exists.
class ProtocolTest : public ::testing::Test {
protected:
    void SetUp() override {
        board_ = sim::VirtualBoard::Create();
        ASSERT_NE(board_, nullptr);
        ASSERT_TRUE(port_.Open(board_->SlavePath(), 38400)) << port_.Error();
    }
    // What the board received, once nothing more is on its way.
    Bytes Received(std::size_t atLeast) {
        // The wait ends as soon as enough bytes are in; the short sleep after it lets surplus
        // bytes arrive, so that comparing the result also catches a byte too many.
        board_->WaitForReceived(atLeast, 500ms);
        std::this_thread::sleep_for(50ms);
        return testsupport::ReceivedBytes(*board_);
    }

    std::unique_ptr<sim::VirtualBoard> board_;
    BoardPort port_;
};

TEST_F(ProtocolTest, GreetingGoesOutAsAcknowledgedBytes) {
    // UpdateLcd and UpdateOutputs answer 1 for success, and UpdateLcd 0 for failure, unlike the
    // BoardResult of the calls beneath them.
    ASSERT_EQ(UpdateLcd(port_.Handle(), kGreeting1, kGreeting2), 1);
    const Bytes wire = LcdWire(kGreeting1, kGreeting2);
    // Three bytes open the update, two address the second line and each character takes two, so 69
    // bytes mean 32 characters over both lines.
    EXPECT_EQ(wire.size(), 69u);
    EXPECT_EQ(Received(wire.size()), wire);
    EXPECT_EQ(testsupport::SentBytes(*board_), Bytes(wire.size(), ACK_ACCEPTED));
    const sim::DeviceState state = board_->State();
    EXPECT_EQ(state.line1, kGreeting1);
    EXPECT_EQ(state.line2, kGreeting2);
}

TEST_F(ProtocolTest, EmptyFirstLineStillAddressesTheSecond) {
    ASSERT_EQ(UpdateLcd(port_.Handle(), "", "ab"), 1);
    // The opening 0xD5, 0xD7, 0x0E is followed directly by 0xD7, 0xC0, the address of the second
    // line; without that pair "ab" would land on the first. Each character goes out behind its own
    // 0xD9.
    const Bytes wire{0xD5, 0xD7, 0x0E, 0xD7, 0xC0, 0xD9, 0x61, 0xD9, 0x62};
    EXPECT_EQ(Received(wire.size()), wire);
}

TEST_F(ProtocolTest, LinesAreFetchedInOrderAndCutAtFortyBytes) {
    const std::string longLine(50, 'x');
    std::vector<int> asked;
    ASSERT_EQ(WriteLcd(port_.Handle(),
                       [&](int line) {
                           asked.push_back(line);
                           // The counts show when each text is fetched: the first after the 3
                           // opening bytes, the second only after 40 characters (80 bytes) and the
                           // 2 address bytes have been acknowledged.
                           EXPECT_EQ(board_->ReceivedCount(), line == 0 ? 3u : 3u + 80u + 2u);
                           return line == 0 ? longLine : std::string("y");
                       }),
              BOARD_OK);
    EXPECT_EQ(asked, (std::vector<int>{0, 1}));
    EXPECT_EQ(Received(87), LcdWire(std::string(40, 'x'), "y"));
}

TEST_F(ProtocolTest, EveryByteValueReachesTheBoard) {
    Bytes expected;
    // A terminal line that is not fully raw would swallow or translate some of these values, such
    // as carriage return, XON and XOFF, so all 256 are sent.
    for (int c = 0; c < 256; ++c) {
        ASSERT_EQ(LcdWriteChar(port_.Handle(), static_cast<std::uint8_t>(c)), BOARD_OK) << c;
        expected.insert(expected.end(), {CMD_LCD_CHAR, static_cast<std::uint8_t>(c)});
    }
    EXPECT_EQ(Received(expected.size()), expected);
}

// One command (0xDD 0x5A) against a fault on its first or second byte.
struct CommandCase {
    const char* name;
    // The position in a fault counts received bytes from 0: here 0 is the command and 1 its
    // operand.
    Fault fault;
    BoardResult result;
    Bytes wire;  // what the board receives
};

// GoogleTest finds this by name and prints the case's name on failure instead of a dump of its
// bytes.
void PrintTo(const CommandCase& c, std::ostream* os) { *os << c.name; }

class CommandFaultTest : public ProtocolTest, public ::testing::WithParamInterface<CommandCase> {};

TEST_P(CommandFaultTest, ResultAndWire) {
    const CommandCase& c = GetParam();
    board_->AddFault(c.fault);
    EXPECT_EQ(WritePort(port_.Handle(), 0x5A), c.result);
    EXPECT_EQ(Received(c.wire.size()), c.wire);
}

// Healthy puts its fault at byte 99, which is never reached. A byte is sent at most twice: one
// request to repeat gives 0xDD, 0xDD, 0x5A, while a second request ends the command as
// BOARD_NO_REPLY. A rejection or a garbage reply is not retried, and the operand goes out only
// after the command byte was accepted.
INSTANTIATE_TEST_SUITE_P(
    Faults, CommandFaultTest,
    ::testing::Values(CommandCase{"Healthy", Fault::At(Kind::Garbage, 99), BOARD_OK, {0xDD, 0x5A}},
                      CommandCase{"RepeatOnceThenAccept", Fault::Repeat(0, 1), BOARD_OK, {0xDD, 0xDD, 0x5A}},
                      CommandCase{"RepeatTwiceGivesUp", Fault::Repeat(0, 2), BOARD_NO_REPLY, {0xDD, 0xDD}},
                      CommandCase{"RepeatOfOperand", Fault::Repeat(1, 1), BOARD_OK, {0xDD, 0x5A, 0x5A}},
                      CommandCase{"RejectCommand", Fault::At(Kind::Reject, 0), BOARD_REJECTED, {0xDD}},
                      CommandCase{"RejectOperand", Fault::At(Kind::Reject, 1), BOARD_REJECTED, {0xDD, 0x5A}},
                      CommandCase{"GarbageReply", Fault::Garbage(0, 0x00), BOARD_NO_REPLY, {0xDD}},
                      CommandCase{"GarbageToOperand", Fault::Garbage(1, 0x41), BOARD_NO_REPLY, {0xDD, 0x5A}},
                      CommandCase{"HangUp", Fault::At(Kind::HangUp, 1), BOARD_IO_ERROR, {0xDD, 0x5A}}),
    [](const auto& caseInfo) { return std::string(caseInfo.param.name); });

TEST_F(ProtocolTest, SilentBoardTimesOutAndOperandIsNotSent) {
    board_->AddFault(Fault::At(Kind::Silence, 0));
    const auto start = Clock::now();
    EXPECT_EQ(WritePort(port_.Handle(), 0x5A), BOARD_NO_REPLY);
    const double elapsed = SecondsSince(start);
    // One time-out is about 2 s; the lower bound leaves a little slack for the clock.
    EXPECT_GE(elapsed, 1.9);
    EXPECT_LT(elapsed, 3.5);  // loose: a loaded machine, but well short of two time-outs
    EXPECT_EQ(Received(1), Bytes{0xDD});
}

TEST_F(ProtocolTest, RejectedFifthCharacterStopsTheUpdate) {
    // Three opening bytes and four characters of two bytes come first, so the fault sits at index
    // 11 and the board has received 12 bytes when the update stops.
    board_->AddFault(Fault::At(Kind::Reject, 3 + 2 * 4));  // the 0xD9 of "o"
    EXPECT_EQ(UpdateLcd(port_.Handle(), "Hello", "world"), 0);
    const Bytes all = LcdWire("Hello", "world");
    EXPECT_EQ(Received(12), Bytes(all.begin(), all.begin() + 12));
}

TEST_F(ProtocolTest, HangUpMidUpdateIsAnIoErrorOfAGoneLine) {
    board_->AddFault(Fault::At(Kind::HangUp, 10));
    const BoardResult result = WriteLcd(port_.Handle(), [](int line) { return std::string(line == 0 ? kGreeting1 : kGreeting2); });
    EXPECT_EQ(result, BOARD_IO_ERROR);
    EXPECT_EQ(PortExchangeError(port_.Handle()), EIO);
    // Later calls replace the thread's last error; the port keeps its cause.
    errno = 0;
    EXPECT_TRUE(LineGone(port_.Handle(), result));
    EXPECT_EQ(SendByte(port_.Handle(), CMD_LCD_START), BOARD_IO_ERROR);
    EXPECT_TRUE(LineGone(port_.Handle(), BOARD_IO_ERROR));
}

// The cause belongs to the port it failed on, and goes with its close: the
// next port opened, even with the same descriptor, starts without one.
TEST_F(ProtocolTest, ExchangeErrorIsThePortsOwnUntilItCloses) {
    const auto other = sim::VirtualBoard::Create();
    ASSERT_TRUE(other);
    BoardPort second(other->SlavePath(), 38400);
    ASSERT_TRUE(second.IsOpen()) << second.Error();
    board_->HangUp();
    EXPECT_EQ(SendByte(port_.Handle(), CMD_LCD_START), BOARD_IO_ERROR);
    EXPECT_NE(PortExchangeError(port_.Handle()), 0);
    EXPECT_EQ(PortExchangeError(second.Handle()), 0);
    EXPECT_EQ(SendByte(second.Handle(), CMD_LCD_START), BOARD_OK);
    // The result alone does not make a line gone: the port must also have recorded a cause, and
    // this one has none.
    EXPECT_FALSE(LineGone(second.Handle(), BOARD_IO_ERROR));

    // A POSIX open takes the lowest free descriptor, so reopening right after the close normally
    // gives the same number. The assertion below makes sure of it, since a cause stored by number
    // would only show up then.
    const int descriptor = port_.Handle().fd;
    port_.Close();
    std::string error;
    ASSERT_TRUE(board_->PlugIn(&error)) << error;
    ASSERT_TRUE(port_.Open(board_->SlavePath(), 38400)) << port_.Error();
    ASSERT_EQ(port_.Handle().fd, descriptor);
    EXPECT_EQ(PortExchangeError(port_.Handle()), 0);
}

// A time-out or a refusal leaves a line that still works.
TEST_F(ProtocolTest, RefusalIsNoGoneLine) {
    board_->AddFault(Fault::At(Kind::Reject, 0));
    errno = EIO;  // left over from anything earlier: only the result decides
    EXPECT_FALSE(LineGone(port_.Handle(), SendByte(port_.Handle(), CMD_LCD_START)));
    EXPECT_EQ(SendByte(port_.Handle(), CMD_LCD_START), BOARD_OK);
}

// Between every two exchanges of an operation, never before the first or
// after the last, and never after a failed one.
TEST_F(ProtocolTest, OperationsCallBackBetweenTheirExchanges) {
    std::vector<std::size_t> seen;  // bytes the board had at each call
    // Records how much had arrived at each call, which gives both the number of calls and their
    // places.
    const BetweenExchanges note = [&] { seen.push_back(board_->ReceivedCount()); };
    const auto upTo = [](std::size_t n) {
        std::vector<std::size_t> v;
        for (std::size_t i = 1; i <= n; ++i) v.push_back(i);
        return v;
    };
    const std::size_t lcd = LcdWire("ab", "c").size();
    ASSERT_EQ(WriteLcd(port_.Handle(), [](int line) { return std::string(line == 0 ? "ab" : "c"); }, {}, note), BOARD_OK);
    // The update is 3 + 4 + 2 + 2 = 11 bytes with one exchange each, so there are 10 gaps and the
    // calls see 1 to 10 bytes.
    EXPECT_EQ(seen, upTo(lcd - 1));

    seen.clear();
    board_->ClearTrace();
    ASSERT_EQ(WriteOutputs(port_.Handle(), {true, false, false, false}, note), BOARD_OK);
    std::uint32_t sample = 0;
    ASSERT_EQ(ReadAdc(port_.Handle(), 0, sample, note), BOARD_OK);
    // The count runs on across ClearTrace. Each operation has two bytes and so one gap; lcd + 2 is
    // missing because nothing is called between two operations.
    EXPECT_EQ(seen, (std::vector<std::size_t>{lcd + 1, lcd + 3}));

    seen.clear();
    // Fault positions also count from the board's start: 11 bytes of the first update, 4 from the
    // two operations and 3 opening bytes make index 18. Only the three accepted opening bytes are
    // followed by a call, hence the size of 3 below.
    board_->AddFault(Fault::At(Kind::Reject, lcd + 4 + 3));  // the 0xD9 of "a"
    EXPECT_EQ(WriteLcd(port_.Handle(), [](int line) { return std::string(line == 0 ? "ab" : "c"); }, {}, note), BOARD_REJECTED);
    EXPECT_EQ(seen.size(), 3u);
}

TEST_F(ProtocolTest, AdcSampleIsLowByteFirst) {
    board_->SetTemperature(25.0);  // 10 kOhm: half the supply, 0x8000
    std::uint32_t sample = 0;
    ASSERT_EQ(ReadAdc(port_.Handle(), 0, sample), BOARD_OK);
    EXPECT_EQ(sample, 32768u);
    EXPECT_EQ(Received(2), (Bytes{0xD3, 0x00}));
    // Two acknowledgements come first, one for each byte sent, then the sample: 0x00 + 0x80 * 256
    // = 32768.
    EXPECT_EQ(testsupport::SentBytes(*board_), (Bytes{0xFA, 0xFA, 0x00, 0x80}));
}

TEST_F(ProtocolTest, ShortAdcAnswerLeavesTheSampleAlone) {
    board_->AddFault(Fault::At(Kind::ShortAdc, 1));
    // An arbitrary start value, so that a half-read sample written to the output would be noticed.
    std::uint32_t sample = 12345;
    const auto start = Clock::now();
    EXPECT_EQ(ReadAdc(port_.Handle(), 0, sample), BOARD_NO_REPLY);
    EXPECT_GE(SecondsSince(start), 1.9);
    EXPECT_EQ(sample, 12345u);
}

TEST_F(ProtocolTest, RejectedAdcCommandReadsNoData) {
    board_->AddFault(Fault::At(Kind::Reject, 0));
    std::uint32_t sample = 7;
    EXPECT_EQ(ReadAdc(port_.Handle(), 0, sample), BOARD_REJECTED);
    EXPECT_EQ(sample, 7u);
    // The channel byte is missing: after the refusal the operation neither sends it nor waits for
    // data.
    EXPECT_EQ(Received(1), Bytes{0xD3});
}

TEST_F(ProtocolTest, LateReplyIsNotTakenForTheNextOne) {
    // Later than the time-out of about 2 s, so the first call gives up before its answer exists.
    // With the 600 ms below, about 2.6 s have passed and the answer is in the input.
    board_->AddFault(Fault::Late(0, 2300ms));
    EXPECT_EQ(SendByte(port_.Handle(), CMD_LCD_START), BOARD_NO_REPLY);
    std::this_thread::sleep_for(600ms);  // the late 0xFA is now waiting
    // Makes the two replies differ: taking the old 0xFA would give BOARD_OK instead of
    // BOARD_REJECTED. The last call then shows that requests and replies are still in step.
    board_->AddFault(Fault::At(Kind::Reject, 1));
    EXPECT_EQ(SendByte(port_.Handle(), CMD_LCD_START), BOARD_REJECTED);
    EXPECT_EQ(SendByte(port_.Handle(), CMD_LCD_START), BOARD_OK);
}

TEST_F(ProtocolTest, UnaskedBytesAreNotTakenForReplies) {
    board_->AddFault(Fault::Unasked(0, {0xFA, 0xFA, 0xF1}));
    EXPECT_EQ(SendByte(port_.Handle(), CMD_LCD_START), BOARD_OK);
    // Gives the extra bytes time to arrive, so they are waiting when the next byte is sent. Its
    // own reply is 0x55; taking a left-over 0xFA instead would report success.
    std::this_thread::sleep_for(100ms);
    board_->AddFault(Fault::Garbage(1, 0x55));
    EXPECT_EQ(SendByte(port_.Handle(), CMD_LCD_START), BOARD_NO_REPLY);
}

TEST_F(ProtocolTest, OutputsFollowTheCheckBoxes) {
    // The outputs are active low in the upper four bits: box i clears bit 4 + i of 0xF0. The
    // second box clears 0x20 and leaves 0xD0, the fourth clears 0x80 and leaves 0x70.
    const std::pair<std::array<bool, 4>, std::uint8_t> cases[] = {
        {{false, false, false, false}, 0xF0},
        {{false, true, false, false}, 0xD0},
        {{true, true, true, true}, 0x00},
        {{false, false, false, true}, 0x70},
    };
    for (const auto& [checked, byte] : cases) {
        ASSERT_EQ(UpdateOutputs(port_.Handle(), checked), 1);
        EXPECT_EQ(board_->State().outputs, byte);
    }
}

}  // namespace
