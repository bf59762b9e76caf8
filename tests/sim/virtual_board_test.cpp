#include "sim/virtual_board.h"

#include <gtest/gtest.h>
#include <sys/stat.h>

#include <atomic>
#include <thread>

#include "board/board_link.h"
#include "board/wire/line_speed.h"
#include "sim/device_model.h"
#include "tests/sim/program_side.h"
#include "tests/support/board_bytes.h"
#include "tests/support/time_helpers.h"

namespace {

using simtest::Bytes;
using simtest::ProgramSide;
using std::chrono::milliseconds;
using Kind = sim::Fault::Kind;
using Dir = sim::TraceEntry::Direction;

class VirtualBoardTest : public testing::Test {
protected:
    void SetUp() override {
        board = sim::VirtualBoard::Create();
        ASSERT_TRUE(board);
        line = std::make_unique<ProgramSide>(board->SlavePath());
        ASSERT_TRUE(line->IsOpen());
        // The board starts the line afresh when it sees a program open it:
        // what it sends before then is not this program's.
        ASSERT_TRUE(WaitFor([&] { return board->Line().programOpen; }, milliseconds(2000), milliseconds(1)));
    }

    // Sends each byte after the reply to the one before; returns all replies.
    Bytes Exchange(const Bytes& bytes, std::size_t repliesPerByte = 1) {
        Bytes all;
        for (std::uint8_t b : bytes) {
            EXPECT_TRUE(line->Write({b}));
            const Bytes r = line->Read(repliesPerByte, milliseconds(1000));
            all.insert(all.end(), r.begin(), r.end());
        }
        return all;
    }

    std::unique_ptr<sim::VirtualBoard> board;
    std::unique_ptr<ProgramSide> line;
};

TEST_F(VirtualBoardTest, AnswersAnLcdUpdateAndTracesBothWays) {
    Bytes sent = {0xD5, 0xD7, 0x0E};
    for (char c : std::string("Hi")) sent.insert(sent.end(), {0xD9, static_cast<std::uint8_t>(c)});
    sent.insert(sent.end(), {0xD7, 0xC0, 0xD9, 0xB1});
    EXPECT_EQ(Exchange(sent), Bytes(sent.size(), 0xFA));

    const sim::DeviceState s = board->State();
    EXPECT_EQ(s.line1, "Hi              ");
    EXPECT_EQ(s.line2, "\xB1               ");
    EXPECT_TRUE(s.displayOn);
    EXPECT_EQ(testsupport::ReceivedBytes(*board), sent);
    EXPECT_EQ(testsupport::SentBytes(*board), Bytes(sent.size(), 0xFA));
    EXPECT_EQ(board->ReceivedCount(), sent.size());

    // In the trace every byte is followed by its reply, in time order.
    const auto trace = board->Trace();
    ASSERT_EQ(trace.size(), 2 * sent.size());
    for (std::size_t i = 0; i < trace.size(); ++i) {
        EXPECT_EQ(trace[i].direction, i % 2 == 0 ? Dir::FromProgram : Dir::ToProgram) << i;
        if (i > 0) {
            EXPECT_GE(trace[i].time, trace[i - 1].time) << i;
        }
    }
    EXPECT_EQ(trace[0].byte, 0xD5);
    EXPECT_EQ(trace[1].byte, 0xFA);

    board->ClearTrace();
    EXPECT_TRUE(board->Trace().empty());
    EXPECT_EQ(board->ReceivedCount(), sent.size());  // the count goes on
}

TEST_F(VirtualBoardTest, ReadsTheAdcAtTheSetTemperature) {
    ASSERT_TRUE(line->Write({0xD3}));
    EXPECT_EQ(line->Read(1, milliseconds(1000)), Bytes{0xFA});
    ASSERT_TRUE(line->Write({0x00}));
    EXPECT_EQ(line->Read(3, milliseconds(1000)), (Bytes{0xFA, 0x00, 0x80}));

    board->SetTemperature(56.4);
    const std::uint16_t sample = sim::SampleForTemperature(56.4);
    EXPECT_EQ(board->State().sample, sample);
    ASSERT_TRUE(line->Write({0xD3}));
    EXPECT_EQ(line->Read(1, milliseconds(1000)), Bytes{0xFA});
    ASSERT_TRUE(line->Write({0x00}));
    EXPECT_EQ(line->Read(3, milliseconds(1000)),
              (Bytes{0xFA, static_cast<std::uint8_t>(sample & 0xFF), static_cast<std::uint8_t>(sample >> 8)}));
}

TEST_F(VirtualBoardTest, EveryByteValuePassesBothWays) {
    // The outputs latch echoes the operand back through State(); the ADC
    // data bytes carry arbitrary values to the program.
    for (int v = 0; v < 256; ++v) {
        ASSERT_EQ(Exchange({0xDD, static_cast<std::uint8_t>(v)}), (Bytes{0xFA, 0xFA})) << v;
        ASSERT_EQ(board->State().outputs, v);
    }
    board->SetTemperature(-60.0);  // a sample with 0x11 / 0x13-like bytes is as good as any
    const std::uint16_t s = board->State().sample;
    ASSERT_TRUE(line->Write({0xD3}));
    line->Read(1, milliseconds(1000));
    ASSERT_TRUE(line->Write({0x00}));
    EXPECT_EQ(line->Read(3, milliseconds(1000)),
              (Bytes{0xFA, static_cast<std::uint8_t>(s & 0xFF), static_cast<std::uint8_t>(s >> 8)}));
}

// A scripted fault: what the program sends, what comes back (collected
// until the line is quiet after each byte) and what the display shows.
struct FaultCase {
    const char* name;
    std::vector<sim::Fault> faults;
    Bytes sent;
    Bytes replies;
    std::string line1;
    friend void PrintTo(const FaultCase& c, std::ostream* os) { *os << c.name; }
};

// What a pulled cable looks like from the program's side on Linux: the line
// reports a hang-up, reads give end-of-file (or EIO), writes fail with EIO.
void ExpectHungUp(int fd) {
    pollfd p{fd, POLLIN, 0};
    ASSERT_EQ(poll(&p, 1, 1000), 1);
    EXPECT_TRUE(p.revents & POLLHUP) << p.revents;
    std::uint8_t c = 0;
    const ssize_t r = read(fd, &c, 1);
    EXPECT_TRUE(r == 0 || (r < 0 && errno == EIO)) << r << " " << errno;
    // The kernel reports the hang-up to poll a moment before it finishes
    // it: a write may still go through until then.
    ssize_t w = 0;
    for (int i = 0; i < 100; ++i) {
        errno = 0;
        w = write(fd, &c, 1);
        if (w < 0) break;
        std::this_thread::sleep_for(milliseconds(10));
    }
    EXPECT_EQ(w, -1);
    EXPECT_EQ(errno, EIO);
}

class FaultCases : public VirtualBoardTest, public testing::WithParamInterface<FaultCase> {};

TEST_P(FaultCases, DoWhatTheySay) {
    const FaultCase& c = GetParam();
    for (const auto& f : c.faults) board->AddFault(f);
    Bytes replies;
    for (std::uint8_t b : c.sent) {
        const Bytes r = line->Send(b, milliseconds(30));
        replies.insert(replies.end(), r.begin(), r.end());
    }
    EXPECT_EQ(replies, c.replies);
    EXPECT_EQ(board->State().line1.substr(0, c.line1.size()), c.line1);
}

INSTANTIATE_TEST_SUITE_P(
    Kinds, FaultCases,
    testing::Values(
        FaultCase{"None", {}, {0xD9, 'A', 0xD9, 'B'}, {0xFA, 0xFA, 0xFA, 0xFA}, "AB  "},
        // The rejected operand is not written, and the board waits for a command again.
        FaultCase{"RejectOperand",
                  {sim::Fault::At(Kind::Reject, 1)},
                  {0xD9, 'A', 0xD9, 'B'},
                  {0xFA, 0xF1, 0xFA, 0xFA},
                  "B   "},
        FaultCase{"RejectCommand",
                  {sim::Fault::At(Kind::Reject, 0)},
                  {0xD9, 'A', 0xD9, 'B'},
                  {0xF1, 0xF1, 0xFA, 0xFA},
                  "B   "},
        // Asked again twice, the operand is taken once, on its third arrival.
        FaultCase{"RepeatTwice",
                  {sim::Fault::Repeat(1, 2)},
                  {0xD9, 'A', 'A', 'A', 0xD9, 'B'},
                  {0xFA, 0xFE, 0xFE, 0xFA, 0xFA, 0xFA},
                  "AB  "},
        FaultCase{"Garbage", {sim::Fault::Garbage(1, 0x00)}, {0xD9, 'A', 0xD9, 'B'}, {0xFA, 0x00, 0xFA, 0xFA}, "B   "},
        FaultCase{
            "GarbageLooksLikeReply", {sim::Fault::Garbage(0, 0xD5)}, {0xD5, 0xD9, 'C'}, {0xD5, 0xFA, 0xFA}, "C   "},
        // Silence lasts: nothing answers byte 2 or anything after it.
        FaultCase{"Silence", {sim::Fault::At(Kind::Silence, 2)}, {0xD9, 'A', 0xD9, 'B', 0xD5}, {0xFA, 0xFA}, "A   "},
        FaultCase{"ShortAdc", {sim::Fault::At(Kind::ShortAdc, 1)}, {0xD3, 0x00}, {0xFA, 0xFA, 0x00}, ""},
        // On a byte that is no ADC channel it changes nothing.
        FaultCase{"ShortAdcElsewhere", {sim::Fault::At(Kind::ShortAdc, 0)}, {0xD3, 0x00}, {0xFA, 0xFA, 0x00, 0x80}, ""},
        FaultCase{"Unasked", {sim::Fault::Unasked(1, {0x55, 0x66})}, {0xD9, 'A'}, {0xFA, 0xFA, 0x55, 0x66}, "A   "},
        // Re-sends are counted: byte 1 is the repeat of byte 0.
        FaultCase{"CountsResends",
                  {sim::Fault::Repeat(0, 1), sim::Fault::At(Kind::Reject, 1)},
                  {0xD5, 0xD5, 0xD5},
                  {0xFE, 0xF1, 0xFA},
                  ""}),
    [](const testing::TestParamInfo<FaultCase>& caseInfo) { return std::string(caseInfo.param.name); });

TEST_F(VirtualBoardTest, ClearFaultsEndsSilence) {
    board->AddFault(sim::Fault::At(Kind::Silence, 0));
    EXPECT_TRUE(line->Send(0xD5, milliseconds(50)).empty());
    EXPECT_TRUE(line->Send(0xD5, milliseconds(50)).empty());
    board->ClearFaults();
    EXPECT_EQ(Exchange({0xD5}), Bytes{0xFA});
}

// Nothing resynchronises the line: after the program gave up on a command,
// its next byte is taken as the old command's operand.
TEST_F(VirtualBoardTest, ACommandAwaitsItsOperandAfterSilence) {
    board->AddFault(sim::Fault::At(Kind::Silence, 1));
    EXPECT_EQ(Exchange({0xDD}), Bytes{0xFA});
    EXPECT_TRUE(line->Send(0x70, milliseconds(50)).empty());
    board->ClearFaults();
    EXPECT_EQ(Exchange({0xD9}), Bytes{0xFA});
    EXPECT_EQ(board->State().outputs, 0xD9);
}

TEST_F(VirtualBoardTest, LateReplyComesLateAndKeepsItsPlace) {
    sim::Fault late = sim::Fault::At(Kind::LateReply, 1);
    late.delay = milliseconds(300);
    board->AddFault(late);
    ASSERT_TRUE(line->Write({0xD9}));
    EXPECT_EQ(line->Read(1, milliseconds(1000)), Bytes{0xFA});
    const auto sent = std::chrono::steady_clock::now();
    ASSERT_TRUE(line->Write({'L'}));
    EXPECT_TRUE(line->Read(1, milliseconds(150)).empty());
    // The program gives up and sends on; the late reply still comes first.
    ASSERT_TRUE(line->Write({0xD5}));
    EXPECT_EQ(line->Read(2, milliseconds(1000)), (Bytes{0xFA, 0xFA}));
    EXPECT_GE(std::chrono::steady_clock::now() - sent, milliseconds(300));
    const auto trace = board->Trace();
    ASSERT_EQ(trace.size(), 6u);
    EXPECT_GE(trace[4].time - trace[2].time, milliseconds(300));  // reply to 'L' after 'L' arrived
}

TEST_F(VirtualBoardTest, HangUpFaultClosesTheLine) {
    board->AddFault(sim::Fault::At(Kind::HangUp, 1));
    EXPECT_EQ(Exchange({0xD9}), Bytes{0xFA});
    ASSERT_TRUE(line->Write({'A'}));
    ExpectHungUp(line->Fd());
    EXPECT_EQ(board->ReceivedCount(), 2u);
    EXPECT_EQ(board->State().line1, std::string(16, ' '));
    struct stat st {};
    EXPECT_NE(stat(board->SlavePath().c_str(), &st), 0);  // the pty is gone
}

TEST_F(VirtualBoardTest, HangUpNowEndsTheLine) {
    EXPECT_EQ(Exchange({0xD5}), Bytes{0xFA});
    board->HangUp();
    ExpectHungUp(line->Fd());
    EXPECT_EQ(board->Settings().baud, 0u);
    board->HangUp();  // twice is harmless
}

TEST_F(VirtualBoardTest, ModesSetStandingBehaviour) {
    board->SetMode(sim::Mode::Silent);
    EXPECT_TRUE(line->Send(0xD9, milliseconds(50)).empty());
    board->SetMode(sim::Mode::RejectAll);
    EXPECT_EQ(line->Send(0xD9), Bytes{0xF1});
    EXPECT_EQ(line->Send('A'), Bytes{0xF1});
    // Every byte is asked for once more and taken on the re-send.
    board->SetMode(sim::Mode::RepeatOnce);
    EXPECT_EQ(Exchange({0xD9, 0xD9, 'R', 'R'}), (Bytes{0xFE, 0xFA, 0xFE, 0xFA}));
    board->SetMode(sim::Mode::Normal);
    EXPECT_EQ(Exchange({0xD9, 'S'}), (Bytes{0xFA, 0xFA}));
    EXPECT_EQ(board->State().line1, "RS              ");
}

TEST_F(VirtualBoardTest, SendsUnaskedBytes) {
    board->SendUnasked({0x13, 0x11, 0xFA});
    EXPECT_EQ(line->Read(3, milliseconds(1000)), (Bytes{0x13, 0x11, 0xFA}));
    EXPECT_EQ(testsupport::SentBytes(*board), (Bytes{0x13, 0x11, 0xFA}));
    EXPECT_TRUE(testsupport::ReceivedBytes(*board).empty());
}

TEST_F(VirtualBoardTest, SurvivesTheProgramClosingItsSide) {
    EXPECT_EQ(Exchange({0xD9, 'x'}), (Bytes{0xFA, 0xFA}));
    line->Close();
    std::this_thread::sleep_for(milliseconds(50));
    line = std::make_unique<ProgramSide>(board->SlavePath());
    ASSERT_TRUE(line->IsOpen());
    EXPECT_EQ(Exchange({0xD9, 'y'}), (Bytes{0xFA, 0xFA}));
    EXPECT_EQ(board->State().line1, "xy              ");
}

TEST_F(VirtualBoardTest, SettingsShowWhatTheProgramConfigured) {
    sim::LineSettings s = board->Settings();
    EXPECT_EQ(s.baud, 38400u);
    EXPECT_EQ(s.dataBits, 8);
    EXPECT_TRUE(s.parityCheck);
    EXPECT_FALSE(s.twoStopBits);
    EXPECT_FALSE(s.xonXoffOut);
    EXPECT_FALSE(s.xonXoffIn);
    EXPECT_TRUE(s.raw);
    EXPECT_TRUE(s.clocal);
    EXPECT_TRUE(s.cread);

    termios t{};
    ASSERT_EQ(tcgetattr(line->Fd(), &t), 0);
    t.c_cflag = (t.c_cflag & ~(CSIZE | CLOCAL)) | CS7 | CSTOPB | PARODD;
    t.c_iflag = (t.c_iflag & ~INPCK) | IXON | IXOFF | ICRNL;
    t.c_lflag |= ICANON | ECHO;
    cfsetispeed(&t, B4800);
    cfsetospeed(&t, B4800);
    ASSERT_EQ(tcsetattr(line->Fd(), TCSANOW, &t), 0);
    s = board->Settings();
    EXPECT_EQ(s.baud, 4800u);
    EXPECT_EQ(s.dataBits, 8);  // the pty driver keeps CS8 whatever is asked
    EXPECT_TRUE(s.twoStopBits);
    EXPECT_FALSE(s.parityCheck);
    EXPECT_TRUE(s.xonXoffOut);
    EXPECT_TRUE(s.xonXoffIn);
    EXPECT_FALSE(s.raw);
    EXPECT_FALSE(s.clocal);

    // Speeds without a B constant, as the program sets 14400.
    ASSERT_TRUE(SetLineSpeed(line->Fd(), 14400));
    EXPECT_EQ(board->Settings().baud, 14400u);
}

TEST_F(VirtualBoardTest, WaitsForReceivedBytes) {
    EXPECT_FALSE(board->WaitForReceived(1, milliseconds(50)));
    std::thread writer([&] {
        std::this_thread::sleep_for(milliseconds(30));
        line->Write({0xD5, 0xD5});
    });
    EXPECT_TRUE(board->WaitForReceived(2, milliseconds(2000)));
    writer.join();
    EXPECT_EQ(board->ReceivedCount(), 2u);
}

TEST_F(VirtualBoardTest, ListenerRunsOnTheBoardThread) {
    std::atomic<int> calls{0};
    std::atomic<bool> otherThread{true};
    const auto self = std::this_thread::get_id();
    board->SetListener([&] {
        if (std::this_thread::get_id() == self) otherThread = false;
        // The lock is not held: calling back in must not deadlock.
        (void)board->State();
        ++calls;
    });
    EXPECT_EQ(Exchange({0xD9, 'q'}), (Bytes{0xFA, 0xFA}));
    const int afterBytes = calls;
    EXPECT_GE(afterBytes, 1);
    board->SetTemperature(30.0);
    for (int i = 0; i < 100 && calls == afterBytes; ++i) std::this_thread::sleep_for(milliseconds(5));
    EXPECT_GT(calls, afterBytes);
    EXPECT_TRUE(otherThread);
    board->SetListener(nullptr);
}

// Lower bounds only: how close pacing comes to the wire time is measured
// by the benchmarks. A chain of exchanges takes at least its wire time from
// the first byte on; a byte on its own is answered no sooner than its own
// and the reply's wire time after it was written.
TEST_F(VirtualBoardTest, PacingHoldsRepliesForTheWireTime) {
    termios t{};
    ASSERT_EQ(tcgetattr(line->Fd(), &t), 0);
    cfsetispeed(&t, B4800);
    cfsetospeed(&t, B4800);
    ASSERT_EQ(tcsetattr(line->Fd(), TCSANOW, &t), 0);
    board->SetPacing(true);
    const auto start = std::chrono::steady_clock::now();
    Bytes sent;
    for (int i = 0; i < 10; ++i) sent.insert(sent.end(), {0xD9, 'p'});
    EXPECT_EQ(Exchange(sent), Bytes(sent.size(), 0xFA));
    const auto character = std::chrono::microseconds(BITS_PER_CHARACTER * 1'000'000 / 4800);
    EXPECT_GE(std::chrono::steady_clock::now() - start, 2 * 20 * character);
    // An ADC read: the operand and three reply characters. The pause makes
    // the operand a byte of its own rather than the answer to a reply.
    ASSERT_TRUE(line->Write({0xD3}));
    line->Read(1, milliseconds(1000));
    std::this_thread::sleep_for(milliseconds(20));
    const auto adc = std::chrono::steady_clock::now();
    ASSERT_TRUE(line->Write({0x00}));
    EXPECT_EQ(line->Read(3, milliseconds(1000)).size(), 3u);
    EXPECT_GE(std::chrono::steady_clock::now() - adc, 4 * character);
}

// Lower bound only, as above: every reply of a chain waits the latency.
TEST_F(VirtualBoardTest, ReplyLatencyHoldsEveryReply) {
    board->SetReplyLatency(milliseconds(15));
    const auto start = std::chrono::steady_clock::now();
    Bytes sent;
    for (int i = 0; i < 4; ++i) sent.insert(sent.end(), {0xD9, 'q'});
    EXPECT_EQ(Exchange(sent), Bytes(sent.size(), 0xFA));
    EXPECT_GE(std::chrono::steady_clock::now() - start, sent.size() * milliseconds(15));
    // Back to at once: the next reply is not held, whatever was set before
    // (a 15 ms hold would pass the bound below unseen).
    board->SetReplyLatency(milliseconds(900));
    board->SetReplyLatency(milliseconds(0));
    const auto quick = std::chrono::steady_clock::now();
    EXPECT_EQ(Exchange({0xD5}), Bytes{0xFA});
    EXPECT_LT(std::chrono::steady_clock::now() - quick, milliseconds(500));
}

TEST(VirtualBoardCreate, StartsAtTheGivenTemperature) {
    auto board = sim::VirtualBoard::Create({-10.0, false});
    ASSERT_TRUE(board);
    EXPECT_EQ(board->State().temperature, -10.0);
    EXPECT_EQ(board->State().sample, sim::SampleForTemperature(-10.0));
    EXPECT_EQ(board->State().outputs, 0xF0);
    EXPECT_FALSE(board->State().displayOn);
    EXPECT_EQ(board->SlavePath().rfind("/dev/pts/", 0), 0u);
}

}  // namespace
