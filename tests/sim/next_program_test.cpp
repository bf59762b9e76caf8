// Each program on the board's line, on its pty or as a client of its
// server, starts afresh: nothing the last one left in flight, nor the speed
// it set, reaches the next.
#include <arpa/inet.h>
#include <gtest/gtest.h>
#include <netinet/in.h>
#include <poll.h>
#include <sys/socket.h>
#include <unistd.h>

#include <chrono>
#include <memory>
#include <string>
#include <vector>

#include "board/board_link.h"
#include "board/board_port.h"
#include "board/wire/line_speed.h"
#include "board/wire/telnet.h"
#include "sim/virtual_board.h"
#include "tests/sim/program_side.h"
#include "tests/support/loopback_client.h"
#include "tests/support/served_board.h"
#include "tests/support/time_helpers.h"

namespace {

using simtest::Bytes;
using Clock = std::chrono::steady_clock;
using std::chrono::milliseconds;


// A program's end of the line without the board-link code: the pty opened
// raw, or a plain TCP connection.
class RawEnd {
public:
    RawEnd(const std::string& name, bool net) {
        if (net) {
            fd_ = testsupport::ConnectToLoopback(name);
        } else {
            pty_ = std::make_unique<simtest::ProgramSide>(name);
            fd_ = pty_->Fd();
        }
    }
    ~RawEnd() { Close(); }
    int Fd() const { return fd_; }
    bool Write(const Bytes& b) { return write(fd_, b.data(), b.size()) == static_cast<ssize_t>(b.size()); }
    // What arrives within ms.
    Bytes ReadFor(int ms) {
        Bytes got;
        const auto end = Clock::now() + milliseconds(ms);
        for (;;) {
            const auto left = std::chrono::duration_cast<milliseconds>(end - Clock::now()).count();
            pollfd p{fd_, POLLIN, 0};
            if (left <= 0 || poll(&p, 1, static_cast<int>(left)) != 1) return got;
            std::uint8_t buf[256];
            const ssize_t n = read(fd_, buf, sizeof buf);
            if (n <= 0) return got;
            got.insert(got.end(), buf, buf + n);
        }
    }
    void Close() {
        if (pty_) {
            pty_.reset();
        } else if (fd_ >= 0) {
            close(fd_);
        }
        fd_ = -1;
    }

private:
    std::unique_ptr<simtest::ProgramSide> pty_;
    int fd_ = -1;
};

class NextProgram : public ::testing::TestWithParam<Serving> {};

// The board holds each reply 300 ms, as an adapter's latency timer would:
// one program's reply must not come to the next, which would take it for
// the answer to its own byte.
TEST_P(NextProgram, GetsNoneOfTheRepliesTheLastOneLeftInFlight) {
    sim::VirtualBoard::Options o;
    o.replyLatency = milliseconds(300);
    auto board = sim::VirtualBoard::Create(o);
    ASSERT_TRUE(board);
    const bool net = GetParam() != Serving::Pty;
    ServedBoard served = ServeBoard(*board, GetParam(), false);  // raw TCP: no purge to hide behind
    ASSERT_FALSE(served.name.empty()) << served.error;
    {
        RawEnd first(served.name, net);
        ASSERT_GE(first.Fd(), 0);
        ASSERT_TRUE(first.Write({0xD5}));
        ASSERT_TRUE(board->WaitForReceived(1, milliseconds(2000)));
    }
    ASSERT_TRUE(WaitFor([&] { return !board->Line().programOpen; }, milliseconds(3000), milliseconds(2)))
        << "the first program's close was not seen";
    RawEnd next(served.name, net);
    ASSERT_GE(next.Fd(), 0);
    EXPECT_EQ(next.ReadFor(600), Bytes{}) << "the last program's reply came to the next";
    ASSERT_TRUE(next.Write({0xD5}));
    EXPECT_EQ(next.ReadFor(800), Bytes{0xFA});
}

// One program paces the board's wire at 1 bit/s (11 s a character); the
// next, at 38400 bit/s, is answered at once. Over the network the board
// refuses a speed it cannot be set to.
TEST_P(NextProgram, IsAnsweredAtOnceAfterOneAtOneBitPerSecond) {
    using namespace telnet;
    sim::VirtualBoard::Options o;
    o.pacing = true;
    auto board = sim::VirtualBoard::Create(o);
    ASSERT_TRUE(board);
    const bool net = GetParam() != Serving::Pty;
    ServedBoard served = ServeBoard(*board, GetParam(), true);
    ASSERT_FALSE(served.name.empty()) << served.error;
    const Bytes thirty(30, 0xD5);
    {
        RawEnd slow(served.name, net);
        ASSERT_GE(slow.Fd(), 0);
        if (net) {
            Bytes ask = Negotiation(WILL, OPTION_COM_PORT);
            const Bytes speed = SetBaudRate(SET_BAUDRATE, 1);
            ask.insert(ask.end(), speed.begin(), speed.end());
            ASSERT_TRUE(slow.Write(ask));
            Decoder decoder;
            std::optional<ComPortMessage> answer;
            const auto by = Clock::now() + milliseconds(2000);
            while (!answer && Clock::now() < by) {
                const Bytes got = slow.ReadFor(50);
                Bytes data;
                std::vector<Event> events;
                decoder.Feed(got.data(), got.size(), data, events);
                for (const Event& e : events)
                    if (const auto m = ParseComPort(e); m && m->command == SET_BAUDRATE + SERVER_REPLY) answer = m;
            }
            ASSERT_TRUE(answer) << "SET-BAUDRATE unanswered";
            EXPECT_EQ(answer->value, 38400u) << "a speed the board cannot be set to was taken";
        } else {
            ASSERT_TRUE(SetLineSpeed(slow.Fd(), 1));
            ASSERT_EQ(GetLineSpeed(slow.Fd()), 1u);
        }
        ASSERT_TRUE(slow.Write(thirty));
        ASSERT_TRUE(board->WaitForReceived(thirty.size(), milliseconds(2000)));
    }
    // One client at a time: the server has let the slow one go.
    ASSERT_TRUE(WaitFor([&] { return !board->Line().programOpen; }, milliseconds(3000), milliseconds(2)))
        << "the slow program's close was not seen";
    const auto start = Clock::now();
    BoardPort next(served.name, 38400);
    ASSERT_TRUE(next.IsOpen()) << next.Error();
    EXPECT_EQ(SendByte(next.Handle(), 0xD5), BOARD_OK);
    EXPECT_LT(Clock::now() - start, milliseconds(1000));
}

INSTANTIATE_TEST_SUITE_P(Lines, NextProgram, ::testing::Values(Serving::Pty, Serving::Listen),
                         [](const auto& p) { return std::string(p.param == Serving::Pty ? "Pty" : "Listen"); });

}  // namespace
