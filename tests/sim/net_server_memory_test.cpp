// pelidrome-board --listen under a client that sends and never reads: its
// memory is measured from outside, as a user's top would show it.
#include <arpa/inet.h>
#include <fcntl.h>
#include <gtest/gtest.h>
#include <netinet/in.h>
#include <poll.h>
#include <sys/socket.h>
#include <unistd.h>

#include <algorithm>
#include <chrono>
#include <fstream>
#include <ostream>
#include <optional>
#include <string>
#include <vector>

#include "board/board_link.h"
#include "board/board_port.h"
#include "board/wire/server_refusals.h"
#include "board/wire/telnet.h"
#include "tests/support/child_process.h"

namespace {

using Bytes = std::vector<std::uint8_t>;
using Clock = std::chrono::steady_clock;
using std::chrono::milliseconds;
using namespace telnet;

constexpr std::size_t kFlood = 50u << 20;
constexpr long kBoundKb = 64 * 1024;

long RssKb(pid_t pid) {
    std::ifstream status("/proc/" + std::to_string(pid) + "/status");
    for (std::string line; std::getline(status, line);)
        if (line.rfind("VmRSS:", 0) == 0) return std::stol(line.substr(6));
    return -1;
}

// smallReceive: a small window, so that the kernel's buffers on the way
// (which are not the server's memory) fill soon.
int ConnectTo(const std::string& url, bool smallReceive) {
    const int port = std::stoi(url.substr(url.rfind(':') + 1));
    const int fd = socket(AF_INET, SOCK_STREAM | SOCK_CLOEXEC, 0);
    const int window = 16 * 1024;
    if (fd >= 0 && smallReceive) setsockopt(fd, SOL_SOCKET, SO_RCVBUF, &window, sizeof window);
    sockaddr_in a{};
    a.sin_family = AF_INET;
    a.sin_port = htons(static_cast<std::uint16_t>(port));
    a.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
    if (fd < 0 || connect(fd, reinterpret_cast<sockaddr*>(&a), sizeof a) != 0) {
        if (fd >= 0) close(fd);
        return -1;
    }
    if (smallReceive) fcntl(fd, F_SETFL, fcntl(fd, F_GETFL) | O_NONBLOCK);
    return fd;
}

std::optional<std::string> ReadUntilClosed(int fd, int ms) {
    std::string got;
    for (;;) {
        pollfd p{fd, POLLIN, 0};
        if (poll(&p, 1, ms) != 1) return std::nullopt;
        char buf[256];
        const ssize_t n = recv(fd, buf, sizeof buf, 0);
        if (n <= 0) return got;
        got.append(buf, static_cast<std::size_t>(n));
    }
}

struct Flood {
    const char* name;
    Bytes (*chunk)();  // 64 KB, sent over and over
    friend void PrintTo(const Flood& f, std::ostream* os) { *os << f.name; }
};

Bytes Repeated(const Bytes& piece, std::size_t size) {
    Bytes out;
    while (out.size() + piece.size() <= size) out.insert(out.end(), piece.begin(), piece.end());
    return out;
}

const Flood kFloods[] = {
    // Each byte is answered (refused) by the board.
    {"data", [] { return Bytes(64 * 1024, 0x00); }},
    // Each one answered by the server itself.
    {"negotiations", [] { return Repeated({IAC, DO, 99}, 64 * 1024); }},
    // Purges among answers that wait for the client.
    {"purges", [] {
         Bytes b = Repeated({IAC, DO, 99}, 48 * 1024);
         const Bytes purges = Repeated(ComPortCommand(PURGE_DATA, PURGE_BOTH), 16 * 1024);
         b.insert(b.end(), purges.begin(), purges.end());
         return b;
     }},
};

class NetServerMemory : public ::testing::TestWithParam<Flood> {};

TEST_P(NetServerMemory, StaysBoundedForAClientThatNeverReadsAndIsGivenBack) {
    ChildOptions env;
    env.unset = {"LANGUAGE", "DISPLAY"};
    env.set = {{"LC_ALL", "C"}};
    ChildProcess board(PELIDROME_BOARD_BINARY, {"--headless", "--listen", "127.0.0.1:0"}, env);
    ASSERT_TRUE(board.WaitForOutput("Virtual board on rfc2217://127.0.0.1:", milliseconds(3000))) << board.Stderr();
    const std::string out = board.Stdout();
    const std::size_t at = out.find("rfc2217://");
    const std::string url = out.substr(at, out.find(' ', at) - at);
    const long start = RssKb(board.Pid());
    ASSERT_GT(start, 0);

    const int flooder = ConnectTo(url, true);
    ASSERT_GE(flooder, 0);
    const Bytes chunk = GetParam().chunk();
    std::size_t sent = 0, at_chunk = 0;
    long peak = start;
    // Until all is sent, or the server has stopped taking more.
    while (sent < kFlood) {
        pollfd p{flooder, POLLOUT, 0};
        if (poll(&p, 1, 1500) != 1) break;
        const ssize_t n = send(flooder, chunk.data() + at_chunk, chunk.size() - at_chunk, MSG_NOSIGNAL);
        ASSERT_GT(n, 0) << "the server cut the client off";
        sent += static_cast<std::size_t>(n);
        at_chunk = (at_chunk + static_cast<std::size_t>(n)) % chunk.size();
        peak = std::max(peak, RssKb(board.Pid()));
    }
    peak = std::max(peak, RssKb(board.Pid()));
    std::printf("%s: %zu bytes taken before the server held back; RSS %ld kB at the start, %ld kB at most\n",
                GetParam().name, sent, start, peak);
    EXPECT_LT(peak - start, kBoundKb) << sent << " bytes taken; RSS from " << start << " kB to " << peak << " kB";

    // Busy with it, the server still turns a newcomer away in words.
    const int second = ConnectTo(url, false);
    ASSERT_GE(second, 0);
    const auto said = ReadUntilClosed(second, 1000);
    close(second);
    ASSERT_TRUE(said.has_value()) << "no answer within 1 s";
    EXPECT_EQ(*said, refusal::kBusy);

    close(flooder);
    ASSERT_TRUE(board.WaitForOutput(" left", milliseconds(3000))) << board.Stdout();
    const long after = RssKb(board.Pid());
    EXPECT_LT(after - start, kBoundKb) << "RSS after the client left: " << after << " kB, from " << start << " kB";

    // The next client has the board at once, with nothing of the last one's.
    const auto opened = Clock::now();
    BoardPort port(url, 38400);
    ASSERT_TRUE(port.IsOpen());
    EXPECT_EQ(SendByte(port.Handle(), 0xD5), BOARD_OK);
    EXPECT_LT(Clock::now() - opened, milliseconds(1000));
}

INSTANTIATE_TEST_SUITE_P(Floods, NetServerMemory, ::testing::ValuesIn(kFloods),
                         [](const auto& p) { return std::string(p.param.name); });

}  // namespace
