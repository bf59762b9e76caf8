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
#include <thread>
#include <vector>

#include "board/board_link.h"
#include "board/board_port.h"
#include "board/wire/server_refusals.h"
#include "board/wire/telnet.h"
#include "tests/support/loopback_client.h"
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

// small: small socket buffers, so that the kernel's (which are not the
// server's memory) fill soon, and hold little of what is sent; and no
// blocking on a full one.
int ConnectTo(const std::string& url, bool small) {
    const int fd = testsupport::ConnectToLoopback(url, small ? 16 * 1024 : 0);
    if (fd >= 0 && small) fcntl(fd, F_SETFL, fcntl(fd, F_GETFL) | O_NONBLOCK);
    return fd;
}


// What is sent, in turn: each piece over and over up to its total.
struct Phase {
    Bytes piece;
    std::size_t total;
};

struct Flood {
    const char* name;
    std::vector<Phase> (*phases)();
    friend void PrintTo(const Flood& f, std::ostream* os) { *os << f.name; }
};

const Flood kFloods[] = {
    // Each byte is answered (refused) by the board.
    {"data", [] { return std::vector<Phase>{{Bytes(1024, 0x00), kFlood}}; }},
    // Each one answered by the server itself.
    {"negotiations", [] { return std::vector<Phase>{{{IAC, DO, 99}, kFlood}}; }},
    // Purges once the answers wait for the client: each drops the data
    // queued, keeping the answers.
    {"purges", [] {
         return std::vector<Phase>{{{IAC, DO, 99}, 32u << 20}, {ComPortCommand(PURGE_DATA, PURGE_BOTH), 16 * 1024}};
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
    std::size_t sent = 0;
    long peak = start;
    for (const Phase& phase : GetParam().phases()) {
        Bytes chunk;
        while (chunk.size() < 16 * 1024) chunk.insert(chunk.end(), phase.piece.begin(), phase.piece.end());
        // Until all is sent, or the server has stopped taking more.
        for (std::size_t done = 0, offset = 0; done < phase.total;) {
            pollfd p{flooder, POLLOUT, 0};
            if (poll(&p, 1, 1500) != 1) break;
            const ssize_t n = send(flooder, chunk.data() + offset, chunk.size() - offset, MSG_NOSIGNAL);
            ASSERT_GT(n, 0) << "the server cut the client off";
            done += static_cast<std::size_t>(n);
            sent += static_cast<std::size_t>(n);
            offset = (offset + static_cast<std::size_t>(n)) % chunk.size();
            peak = std::max(peak, RssKb(board.Pid()));
        }
    }
    std::this_thread::sleep_for(milliseconds(500));  // what is on its way, taken in
    peak = std::max(peak, RssKb(board.Pid()));
    std::printf("%s: %zu bytes taken before the server held back; RSS %ld kB at the start, %ld kB at most\n",
                GetParam().name, sent, start, peak);
    // A server that holds back lets through what the kernel buffers, far
    // from all of it.
    EXPECT_LT(sent, 1u << 20) << "the server took everything";
    EXPECT_LT(peak - start, kBoundKb) << sent << " bytes taken; RSS from " << start << " kB to " << peak << " kB";

    // Busy with it, the server still turns a newcomer away in words.
    const int second = ConnectTo(url, false);
    ASSERT_GE(second, 0);
    const auto said = testsupport::ReadUntilClosed(second, 1000);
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
