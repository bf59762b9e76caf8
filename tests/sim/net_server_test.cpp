#include "sim/net_server.h"

#include "board/board_port.h"
#include "board/port/net_line.h"
#include "board/port_diagnosis.h"
#include "board/wire/server_refusals.h"
#include "board/wire/telnet.h"
#include "tests/support/loopback_client.h"
#include "tests/support/time_helpers.h"

#include <arpa/inet.h>
#include <fcntl.h>
#include <gtest/gtest.h>
#include <netinet/in.h>
#include <poll.h>
#include <stdlib.h>
#include <sys/socket.h>
#include <termios.h>
#include <unistd.h>

#include <chrono>
#include <memory>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

namespace {

// A pty of the test's own, standing for a terminal of the same user.
struct OwnPty {
    int master = -1, slave = -1;
    std::string path;

    OwnPty() {
        master = posix_openpt(O_RDWR | O_NOCTTY | O_CLOEXEC);
        char name[128];
        if (master < 0 || grantpt(master) != 0 || unlockpt(master) != 0 || ptsname_r(master, name, sizeof name) != 0)
            return;
        path = name;
        slave = open(name, O_RDWR | O_NOCTTY | O_CLOEXEC);
    }
    ~OwnPty() {
        if (slave >= 0) close(slave);
        if (master >= 0) close(master);
    }
    OwnPty(const OwnPty&) = delete;
    OwnPty& operator=(const OwnPty&) = delete;
};



// After a hang-up the kernel gives the board's old pty number to the next
// pty made, here a terminal of the same user: a client must be turned away,
// not bridged to that terminal (nor set it raw).
TEST(NetServer, TurnsAClientAwayWhileTheBoardIsUnplugged) {
    auto board = sim::VirtualBoard::Create();
    ASSERT_TRUE(board);
    std::string error;
    auto server = sim::NetServer::Start(*board, {{"127.0.0.1", "0"}, true, {}}, &error);
    ASSERT_TRUE(server) << error;
    const std::string old = board->SlavePath();
    board->HangUp();
    // Other tests make ptys too: take numbers until the old one comes back.
    std::vector<std::unique_ptr<OwnPty>> ptys;
    OwnPty* terminal = nullptr;
    while (terminal == nullptr && ptys.size() < 64) {
        ptys.push_back(std::make_unique<OwnPty>());
        if (ptys.back()->slave < 0) break;
        if (ptys.back()->path == old) terminal = ptys.back().get();
    }
    if (terminal == nullptr) GTEST_SKIP() << old << " went to another process";
    termios before{};
    ASSERT_EQ(tcgetattr(terminal->slave, &before), 0);
    ASSERT_NE(before.c_lflag & ICANON, 0u);

    const int client = testsupport::ConnectToLoopback(server->Url());
    ASSERT_GE(client, 0);
    ASSERT_EQ(send(client, "x\n", 2, MSG_NOSIGNAL), 2);
    // Closed on it, or reset for the byte it sent.
    EXPECT_TRUE(testsupport::ReadUntilClosed(client, 2000)) << "the client was kept";
    close(client);

    termios after{};
    ASSERT_EQ(tcgetattr(terminal->slave, &after), 0);
    EXPECT_NE(after.c_lflag & ICANON, 0u) << "the terminal was set raw";
    pollfd typed{terminal->master, POLLIN, 0};
    EXPECT_EQ(poll(&typed, 1, 100), 0) << "the client's bytes reached the terminal";
}

// A client turned away is told why, and the program tells the user: another
// client, or a board unplugged at the server (not "another client may have
// the board" for both).
TEST(NetServer, TellsATurnedAwayClientWhy) {
    struct Case {
        const char* name;
        bool unplug;
        std::string_view words;
        NetFailure failure;
        const char* reason;
    } cases[] = {
        {"busy", false, refusal::kBusy, NetFailure::Busy, "another client has the board"},
        {"unplugged", true, refusal::kUnplugged, NetFailure::BoardUnplugged, "unplugged"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        auto board = sim::VirtualBoard::Create();
        ASSERT_TRUE(board);
        std::string error;
        auto server = sim::NetServer::Start(*board, {{"127.0.0.1", "0"}, false, {}}, &error);
        ASSERT_TRUE(server) << error;
        BoardPort holder;
        if (c.unplug)
            board->HangUp();
        else
            ASSERT_TRUE(holder.Open(server->Url(), 38400));

        const int raw = testsupport::ConnectToLoopback(server->Url());
        ASSERT_GE(raw, 0);
        EXPECT_EQ(testsupport::ReadUntilClosed(raw, 2000), std::optional<std::string>(std::string(c.words)));
        close(raw);

        const auto name = ParseNetPortName(server->Url());
        ASSERT_TRUE(name);
        NetFailure why = NetFailure::None;
        EXPECT_EQ(NetLine::Open(*name, 38400, &why), nullptr);
        EXPECT_EQ(why, c.failure);
        const PortDiagnosis d = DiagnoseNetPort(server->Url(), server->Url(), *name, PortLastError());
        EXPECT_NE(d.reason.find(c.reason), std::string::npos) << d.reason;
        EXPECT_EQ(d.fix.find("may have"), std::string::npos) << d.fix;
    }
}

// A client that sets nothing (a plain Telnet client) gets the board's own
// 38400 8E1 without flow control, not what the last client left on the pty.
TEST(NetServer, NextClientStartsWithTheBoardsOwnLineSettings) {
    using namespace telnet;
    auto board = sim::VirtualBoard::Create();
    ASSERT_TRUE(board);
    std::string error;
    auto server = sim::NetServer::Start(*board, {{"127.0.0.1", "0"}, false, {}}, &error);
    ASSERT_TRUE(server) << error;
    {
        const int odd = testsupport::ConnectToLoopback(server->Url());
        ASSERT_GE(odd, 0);
        Bytes ask = Negotiation(WILL, OPTION_COM_PORT);
        for (const Bytes& b : {SetBaudRate(SET_BAUDRATE, 9600), ComPortCommand(SET_DATASIZE, 7),
                               ComPortCommand(SET_STOPSIZE, STOPSIZE_2), ComPortCommand(SET_CONTROL, CONTROL_XON_XOFF)})
            ask.insert(ask.end(), b.begin(), b.end());
        ASSERT_EQ(send(odd, ask.data(), ask.size(), MSG_NOSIGNAL), static_cast<ssize_t>(ask.size()));
        // Until the last setting is confirmed.
        Decoder decoder;
        bool confirmed = false;
        for (int i = 0; i < 100 && !confirmed; ++i) {
            pollfd p{odd, POLLIN, 0};
            if (poll(&p, 1, 20) != 1) continue;
            std::uint8_t buf[256];
            const ssize_t n = recv(odd, buf, sizeof buf, 0);
            ASSERT_GT(n, 0);
            Bytes data;
            std::vector<Event> events;
            decoder.Feed(buf, static_cast<std::size_t>(n), data, events);
            for (const Event& e : events)
                if (const auto m = ParseComPort(e); m && m->command == SET_CONTROL + SERVER_REPLY) confirmed = true;
        }
        ASSERT_TRUE(confirmed);
        const sim::LineSettings set = board->Settings();
        ASSERT_EQ(set.baud, 9600u);
        ASSERT_TRUE(set.twoStopBits);
        close(odd);
    }
    ASSERT_TRUE(WaitFor([&] { return !board->Line().programOpen; }, std::chrono::milliseconds(3000),
                        std::chrono::milliseconds(2)));
    const int plain = testsupport::ConnectToLoopback(server->Url());
    ASSERT_GE(plain, 0);
    ASSERT_TRUE(WaitFor([&] { return board->Line().programOpen; }, std::chrono::milliseconds(3000),
                        std::chrono::milliseconds(2)));
    const sim::LineSettings s = board->Settings();
    EXPECT_EQ(s.baud, 38400u);
    EXPECT_EQ(s.dataBits, 8);
    EXPECT_FALSE(s.twoStopBits);
    EXPECT_FALSE(s.xonXoffOut);
    EXPECT_FALSE(s.xonXoffIn);
    EXPECT_TRUE(s.parityEnabled);
    close(plain);
}

}  // namespace
