// The network line against real servers over loopback: the virtual board's
// own (--listen, in-process here) and ser2net in front of the board's pty,
// each with RFC 2217 and raw TCP.
#include "board/port/net_line.h"

#include <gtest/gtest.h>
#include <sys/socket.h>
#include <unistd.h>

#include <cerrno>
#include <numeric>
#include <thread>

#include "board/board_link.h"
#include "board/wire/telnet.h"
#include "sim/virtual_board.h"
#include "tests/support/board_bytes.h"
#include "tests/support/hostile_server.h"
#include "tests/support/served_board.h"
#include "tests/support/time_helpers.h"

namespace {

using namespace std::chrono_literals;
using Clock = std::chrono::steady_clock;
using Bytes = std::vector<std::uint8_t>;

// A port is accepted from 1 to 65535, written in digits without a leading zero, and an IPv6
// address needs brackets, which are not part of the parsed host: [::1] gives "::1". Spaces and
// control characters are refused anywhere in the host.
TEST(NetPortName, ParsesBothSchemesAndRefusesTheRest) {
    struct Case {
        const char* text;
        bool ok;
        bool rfc2217;
        const char* host;
        const char* service;
    };
    // The flags and strings after a false ok are fillers, since the loop goes on to the next case
    // before it compares them.
    const Case cases[] = {
        {"rfc2217://lab-pi:7000", true, true, "lab-pi", "7000"},
        {"socket://192.168.1.20:4001", true, false, "192.168.1.20", "4001"},
        {"rfc2217://[::1]:2217", true, true, "::1", "2217"},
        {"rfc2217://[fe80::1%eth0]:1", true, true, "fe80::1%eth0", "1"},
        {"socket://host:65535", true, false, "host", "65535"},
        {"rfc2217://::1:2217", false, true, "", ""},  // IPv6 without brackets
        {"rfc2217://[::1]2217", false, true, "", ""},
        {"rfc2217://host", false, true, "", ""},
        {"rfc2217://host:", false, true, "", ""},
        {"rfc2217://:7000", false, true, "", ""},
        {"rfc2217://host:0", false, true, "", ""},
        {"rfc2217://host:65536", false, true, "", ""},
        {"rfc2217://host:07000", false, true, "", ""},
        {"rfc2217://host:70a", false, true, "", ""},
        {"rfc2217://user@host:7000", false, true, "", ""},
        {"rfc2217://a\nCOM1:7000", false, true, "", ""},  // a second line in the names file
        {"rfc2217://lab pi:7000", false, true, "", ""},
        {"socket://lab\tpi:7000", false, true, "", ""},
        {"rfc2217://lab\x1b[2J:7000", false, true, "", ""},
        {"rfc2217://lab\x7fpi:7000", false, true, "", ""},
        {"rfc2217://[::1\r]:7000", false, true, "", ""},
        {"telnet://host:7000", false, true, "", ""},
        {"COM1", false, true, "", ""},
        {"/dev/ttyUSB0", false, true, "", ""},
    };
    for (const Case& c : cases) {
        const auto n = ParseNetPortName(c.text);
        // This has to be an ASSERT: a name wrongly refused would leave n empty, and the checks
        // below dereference it.
        ASSERT_EQ(n.has_value(), c.ok) << c.text;
        if (!c.ok) continue;
        EXPECT_EQ(n->rfc2217, c.rfc2217) << c.text;
        EXPECT_EQ(n->host, c.host) << c.text;
        EXPECT_EQ(n->service, c.service) << c.text;
    }
}

// ServerName uses these values as indexes, so a new server needs its name at the same position
// there and an entry in the instantiations below.
enum class Server { Listen, ListenRaw, Ser2net, Ser2netRaw };

std::string ServerName(const ::testing::TestParamInfo<Server>& info) {
    const char* names[] = {"Listen", "ListenRaw", "Ser2net", "Ser2netRaw"};
    return names[static_cast<int>(info.param)];
}

// Each test runs against its own board behind the server given by the parameter. served_ is
// declared after board_ and so is destroyed first, which means the board outlives whatever serves
// it.
class NetLineTest : public ::testing::TestWithParam<Server> {
protected:
    void SetUp() override {
        board_ = sim::VirtualBoard::Create();
        ASSERT_NE(board_, nullptr);
        const Server s = GetParam();
        served_ = ServeBoard(*board_, s == Server::Listen || s == Server::ListenRaw ? Serving::Listen : Serving::Ser2net,
                             Rfc2217());
        // An empty name means that the server did not start; the ASSERT skips the test body, which
        // would otherwise parse that name.
        ASSERT_FALSE(served_.name.empty()) << served_.error;
    }

    bool Rfc2217() const { return GetParam() == Server::Listen || GetParam() == Server::Ser2net; }

    // gtest's ASSERT macros cannot be used in a function that returns a value, so a failure is
    // only recorded here, with its cause, and the caller must check the pointer before using it.
    std::unique_ptr<NetLine> Open(std::uint32_t baud = 38400) {
        NetFailure why = NetFailure::None;
        auto line = NetLine::Open(*ParseNetPortName(served_.name), baud, &why);
        EXPECT_NE(line, nullptr) << "failure " << static_cast<int>(why);
        return line;
    }

    // One byte out, one byte back.
    static int Exchange(NetLine& line, std::uint8_t out) {
        // The result is the reply, 0 to 255, or a negative code that no reply can equal: -1 when
        // the line reports a failure, -2 when the read succeeds but its time-out passes without a
        // byte.
        std::size_t n = 0;
        if (!line.Write(&out, 1, &n) || n != 1) return -1;
        std::uint8_t in = 0;
        if (!line.Read(&in, 1, &n)) return -1;
        return n == 1 ? in : -2;
    }

    std::unique_ptr<sim::VirtualBoard> board_;
    ServedBoard served_;
};

// Each value travels as the argument of CMD_LCD_CHAR, so the board takes it as data whatever it
// is. The critical ones are 0xFF, which Telnet must double, and 0x11 and 0x13, which software flow
// control would swallow.
TEST_P(NetLineTest, EveryByteValuePassesBothWays) {
    auto line = Open();
    ASSERT_NE(line, nullptr);
    Bytes expected;
    for (int v = 0; v < 256; ++v) {
        line->DiscardInput();
        ASSERT_EQ(Exchange(*line, CMD_LCD_CHAR), ACK_ACCEPTED) << v;
        line->DiscardInput();
        ASSERT_EQ(Exchange(*line, static_cast<std::uint8_t>(v)), ACK_ACCEPTED) << v;
        expected.insert(expected.end(), {CMD_LCD_CHAR, static_cast<std::uint8_t>(v)});
    }
    // The 256 rounds sent two bytes each, so the board must have exactly these 512, with nothing
    // added by escaping and nothing lost.
    EXPECT_EQ(testsupport::ReceivedBytes(*board_), expected);

    // The other direction has no replies to pace it. A single Read has to gather all 256 values,
    // even if they arrive in several pieces or with escapes between them.
    Bytes all(256);
    std::iota(all.begin(), all.end(), 0);
    board_->SendUnasked(all);
    Bytes got(256);
    std::size_t n = 0;
    ASSERT_TRUE(line->Read(got.data(), got.size(), &n));
    ASSERT_EQ(n, got.size());
    EXPECT_EQ(got, all);
}

// The speed asked for differs from the 38400 the server starts with, so a setting that never
// reached the board cannot pass unnoticed.
TEST_P(NetLineTest, TheBoardSeesTheLineTheClientSet) {
    auto line = Open(57600);
    ASSERT_NE(line, nullptr);
    // Asked for once the line is in use, as the board's window shows it.
    line->DiscardInput();
    ASSERT_EQ(Exchange(*line, CMD_READ_ADC), ACK_ACCEPTED);
    const sim::LineSettings s = board_->Settings();
    // Raw TCP leaves the line as the server set it up: 38400 8E1.
    EXPECT_EQ(s.baud, Rfc2217() ? 57600u : 38400u);
    EXPECT_EQ(s.dataBits, 8);
    EXPECT_FALSE(s.twoStopBits);
    EXPECT_FALSE(s.xonXoffOut);
    EXPECT_FALSE(s.xonXoffIn);
    // Only our own server can show parity: a pty drops it.
    if (GetParam() == Server::Listen) {
        // Enabled and not odd is even parity, the E of 8E1.
        EXPECT_TRUE(s.parityEnabled);
        EXPECT_FALSE(s.parityOdd);
    }
}

TEST_P(NetLineTest, AHangUpIsALostConnectionNotSilence) {
    auto line = Open();
    ASSERT_NE(line, nullptr);
    line->DiscardInput();
    ASSERT_EQ(Exchange(*line, CMD_READ_ADC), ACK_ACCEPTED);
    board_->AddFault(sim::Fault::At(sim::Fault::Kind::HangUp, 1));
    const auto start = Clock::now();
    // It must be -1 and not -2: a closed connection has to be told apart from a board that merely
    // stays silent, and at once, without sitting out the read time-out.
    EXPECT_EQ(Exchange(*line, 0), -1);
    EXPECT_LT(Clock::now() - start, 1s);
    EXPECT_EQ(line->Failure(), NetFailure::Lost);
    EXPECT_EQ(errno, ECONNRESET);
    std::size_t n = 0;
    const std::uint8_t b = CMD_READ_ADC;
    std::uint8_t in = 0;
    // After the other end has closed, a write can still succeed into the socket's buffer. The test
    // therefore asks only that a write and a read do not both succeed.
    EXPECT_FALSE(line->Write(&b, 1, &n) && line->Read(&in, 1, &n));
}

// The first line stays open throughout. With RFC 2217 the second open itself fails, because its
// settings are never confirmed; a raw open has nothing to confirm and may return a line, so there
// the failure may show only when reading.
TEST_P(NetLineTest, ASecondClientIsTurnedAway) {
    auto first = Open();
    ASSERT_NE(first, nullptr);
    NetFailure why = NetFailure::None;
    const auto start = Clock::now();
    auto second = NetLine::Open(*ParseNetPortName(served_.name), 38400, &why);
    if (Rfc2217()) {
        EXPECT_EQ(second, nullptr);
        // Our own server says why; ser2net just closes.
        EXPECT_EQ(why, GetParam() == Server::Listen ? NetFailure::Busy : NetFailure::Lost);
        EXPECT_LT(Clock::now() - start, 1s);
    } else if (second) {
        // Raw: the connection is made and closed; the first reading fails.
        std::uint8_t in[128];
        std::size_t n = 0;
        EXPECT_FALSE(second->Read(in, sizeof in, &n));
    }
    first->DiscardInput();
    // Turning the second client away must not disturb the first one's connection.
    EXPECT_EQ(Exchange(*first, CMD_READ_ADC), ACK_ACCEPTED);
}

INSTANTIATE_TEST_SUITE_P(Servers, NetLineTest,
                         ::testing::Values(Server::Listen, Server::ListenRaw, Server::Ser2net, Server::Ser2netRaw),
                         ServerName);

// A line out of step (a reply that came too late) is purged: what the board
// sent before is dropped wherever it is, at the server, in the socket or
// already here. Raw TCP has no purge.
class NetLinePurgeTest : public NetLineTest {};

// The board's replies are counted to know what is under way: one for the command, one late for
// 0x41, then three unasked, five in all. After the purge, each exchange must get its own reply and
// none of the leftovers.
TEST_P(NetLinePurgeTest, LateReplyDropsWhatIsOnItsWay) {
    auto line = Open();
    ASSERT_NE(line, nullptr);
    line->DiscardInput();
    ASSERT_EQ(Exchange(*line, CMD_LCD_CHAR), ACK_ACCEPTED);
    board_->AddFault(sim::Fault::Late(1, 2100ms));
    line->DiscardInput();
    EXPECT_EQ(Exchange(*line, 0x41), -2);  // no reply within the time-out
    // The late reply, and more, on their way.
    const auto sent = [&](std::size_t n) {
        // The result of the wait is ignored on purpose: the count is returned either way, so a
        // failing ASSERT shows how many bytes were sent.
        WaitFor([&] { return testsupport::SentBytes(*board_).size() >= n; }, 2s, 1ms);
        return testsupport::SentBytes(*board_).size();
    };
    ASSERT_EQ(sent(2), 2u);
    // The late reply alone could pass for the answer to the next command. These bytes make a
    // leftover visible, as the next exchange would read a rejection or a request to repeat.
    board_->SendUnasked({ACK_REJECTED, ACK_REPEAT, 0x55});
    ASSERT_EQ(sent(5), 5u);
    line->DiscardInput();
    EXPECT_EQ(Exchange(*line, CMD_LCD_CHAR), ACK_ACCEPTED);
    line->DiscardInput();
    EXPECT_EQ(Exchange(*line, 0x42), ACK_ACCEPTED);
    line->DiscardInput();
    EXPECT_EQ(Exchange(*line, CMD_READ_ADC), ACK_ACCEPTED);
}

// An instantiation applies to a whole suite, so leaving out the raw servers takes a fixture class
// of its own.
INSTANTIATE_TEST_SUITE_P(Servers, NetLinePurgeTest, ::testing::Values(Server::Listen, Server::Ser2net), ServerName);

// A server of the test's own, for what no real one does on demand.
class FakeServer {
public:
    // answer: what the server sends for each chunk it receives.
    explicit FakeServer(std::function<Bytes(const Bytes&)> answer) : answer_(std::move(answer)) {
        fd_ = ListenOnLoopback(&port_);
        // Without an answer there is no thread and nothing accepts. The kernel still completes the
        // connection from the listen queue, so the client connects and then hears nothing.
        if (answer_) thread_ = std::thread([this] { Serve(); });
    }
    ~FakeServer() {
        shutdown(fd_, SHUT_RDWR);
        close(fd_);
        if (client_ >= 0) shutdown(client_, SHUT_RDWR);
        // The shutdowns above end a blocked accept or recv, so that the join can return. The
        // client's descriptor is closed only afterwards, as its number could otherwise be reused
        // while the thread still reads from it.
        if (thread_.joinable()) thread_.join();
        if (client_ >= 0) close(client_);
    }
    NetPortName Name() const { return {true, "127.0.0.1", std::to_string(port_)}; }

private:
    void Serve() {
        client_ = accept(fd_, nullptr, nullptr);
        std::uint8_t buf[512];
        for (;;) {
            // A failed accept is treated like a closed connection and ends the thread.
            const ssize_t n = client_ < 0 ? -1 : recv(client_, buf, sizeof buf, 0);
            if (n <= 0) return;
            const Bytes out = answer_(Bytes(buf, buf + n));
            // A client that gives up may close before the answer goes out; without MSG_NOSIGNAL
            // the resulting SIGPIPE would end the whole test program.
            send(client_, out.data(), out.size(), MSG_NOSIGNAL);
        }
    }
    std::function<Bytes(const Bytes&)> answer_;
    int fd_ = -1, client_ = -1, port_ = 0;
    std::thread thread_;
};

// Confirms every Com Port command with its value, except the speed, which
// it answers with 9600: a server that cannot do what was asked.
Bytes ConfirmAllButTheSpeed(const Bytes& in) {
    telnet::Decoder d;
    Bytes data, out;
    std::vector<telnet::Event> events;
    d.Feed(in.data(), in.size(), data, events);
    for (const auto& e : events) {
        const auto m = telnet::ParseComPort(e);
        // Plain option negotiations are not Com Port commands and get no answer.
        if (!m) continue;
        // A reply carries the command's code raised by a fixed offset: SET_BAUDRATE, 1 in RFC
        // 2217, is answered as 101.
        const std::uint8_t reply = m->command + telnet::SERVER_REPLY;
        const Bytes b = m->command == telnet::SET_BAUDRATE
                            ? telnet::SetBaudRate(reply, 9600)
                            : telnet::ComPortCommand(reply, static_cast<std::uint8_t>(m->value));
        out.insert(out.end(), b.begin(), b.end());
    }
    return out;
}

TEST(NetLineOpen, FailsWithItsCause) {
    struct Case {
        const char* name;
        std::function<Bytes(const Bytes&)> answer;  // empty: never answers
        NetFailure why;
        std::chrono::milliseconds atLeast, below;
    };
    // The time limits separate two kinds of failure. A refusal must end the open within a second,
    // without waiting for the time-out, while silence must use up the wait, at least 1900 ms,
    // before it counts as NotConfirmed.
    const Case cases[] = {
        {"refuses the speed", ConfirmAllButTheSpeed, NetFailure::SettingsRefused, 0ms, 1000ms},
        {"refuses the option",
         [](const Bytes&) { return telnet::Negotiation(telnet::DONT, telnet::OPTION_COM_PORT); },
         NetFailure::SettingsRefused, 0ms, 1000ms},
        {"never answers", {}, NetFailure::NotConfirmed, 1900ms, 3000ms},
    };
    for (const Case& c : cases) {
        FakeServer server(c.answer);
        NetFailure why = NetFailure::None;
        const auto start = Clock::now();
        EXPECT_EQ(NetLine::Open(server.Name(), 38400, &why), nullptr) << c.name;
        const auto took = Clock::now() - start;
        EXPECT_EQ(why, c.why) << c.name;
        EXPECT_GE(took, c.atLeast) << c.name;
        EXPECT_LT(took, c.below) << c.name;
    }
}

TEST(NetLineOpen, NothingListeningIsRefusedAtOnce) {
    const int port = FreeLoopbackPort();
    NetFailure why = NetFailure::None;
    const auto start = Clock::now();
    EXPECT_EQ(NetLine::Open({true, "127.0.0.1", std::to_string(port)}, 38400, &why), nullptr);
    EXPECT_EQ(why, NetFailure::Refused);
    EXPECT_EQ(errno, ECONNREFUSED);
    EXPECT_LT(Clock::now() - start, 500ms);
}

// The .invalid domain is reserved and never resolves. The limit is there because a resolver
// without a reachable name server can take far longer than a user should wait.
TEST(NetLineOpen, AnUnknownHostIsNotResolvedWithinTheTimeout) {
    NetFailure why = NetFailure::None;
    const auto start = Clock::now();
    EXPECT_EQ(NetLine::Open({true, "no-such-board.invalid", "7000"}, 38400, &why), nullptr);
    EXPECT_EQ(why, NetFailure::NotResolved);
    EXPECT_LT(Clock::now() - start, 2500ms);
}

// A server whose stream never lets an exchange finish: every wait still
// ends at its deadline, as a silent server's does.
class NetLineUnderFlood : public ::testing::TestWithParam<Hostility> {};

TEST_P(NetLineUnderFlood, EveryWaitEndsAtItsDeadline) {
    HostileServer server(GetParam());
    ASSERT_TRUE(server.Listening());
    NetFailure why = NetFailure::None;
    auto start = Clock::now();
    auto line = NetLine::Open({true, server.Host(), server.Port()}, 38400, &why);
    const auto opening = Clock::now() - start;
    EXPECT_LT(opening, 3s);
    // Here data pours in but the settings are never confirmed. The open must wait its full time,
    // neither taking data for a confirmation nor starting the wait anew with each byte.
    if (GetParam() == Hostility::DataBeforeConfirming) {
        EXPECT_EQ(line, nullptr);
        EXPECT_EQ(why, NetFailure::NotConfirmed);
        EXPECT_GE(opening, 1900ms);
        return;
    }
    ASSERT_NE(line, nullptr) << "failure " << static_cast<int>(why);
    // The second round shows that the line remains usable after a discard and a read that were
    // ended by their deadlines.
    for (int round = 0; round < 2; ++round) {
        start = Clock::now();
        line->DiscardInput();
        EXPECT_LT(Clock::now() - start, 1s) << "discard, round " << round;
        const std::uint8_t out = CMD_READ_ADC;
        std::size_t n = 0;
        ASSERT_TRUE(line->Write(&out, 1, &n));
        std::uint8_t in[2] = {};
        start = Clock::now();
        ASSERT_TRUE(line->Read(in, sizeof in, &n));
        EXPECT_LT(Clock::now() - start, 3s) << "read, round " << round;
        // Whatever came (the flood's own bytes at most), it is no reply.
        EXPECT_FALSE(n > 0 && in[0] == ACK_ACCEPTED);
    }
}

INSTANTIATE_TEST_SUITE_P(Servers, NetLineUnderFlood,
                         ::testing::Values(Hostility::DataBeforeConfirming, Hostility::DataAfterConfirming,
                                           Hostility::EndlessSubnegotiation, Hostility::EndlessNop,
                                           Hostility::UnreadNegotiations),
                         [](const auto& param) { return std::string(NameOf(param.param)); });

}  // namespace
