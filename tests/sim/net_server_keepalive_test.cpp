// A client whose link went away without a word (no FIN, no RST: a cable, a
// laptop that sleeps) must not hold the board for ever; one that is merely
// quiet keeps it. The vanished link is a network namespace of the test's
// own whose loopback is taken down under the connection.
#include <arpa/inet.h>
#include <gtest/gtest.h>
#include <net/if.h>
#include <netinet/in.h>
#include <poll.h>
#include <sched.h>
#include <sys/ioctl.h>
#include <sys/socket.h>
#include <unistd.h>

#include <chrono>
#include <condition_variable>
#include <cstring>
#include <memory>
#include <mutex>
#include <optional>
#include <string>
#include <thread>
#include <vector>

#include "board/wire/server_refusals.h"
#include "sim/net_server.h"
#include "tests/support/loopback_client.h"

namespace {

using Clock = std::chrono::steady_clock;
using std::chrono::milliseconds;
using std::chrono::seconds;



// The loopback of the calling thread's network namespace, up or down.
bool SetLoopback(bool up) {
    const int fd = socket(AF_INET, SOCK_DGRAM | SOCK_CLOEXEC, 0);
    if (fd < 0) return false;
    ifreq ifr{};
    std::strncpy(ifr.ifr_name, "lo", IFNAMSIZ - 1);
    bool ok = ioctl(fd, SIOCGIFFLAGS, &ifr) == 0;
    if (ok) {
        ifr.ifr_flags = static_cast<short>(up ? (ifr.ifr_flags | IFF_UP) : (ifr.ifr_flags & ~IFF_UP));
        ok = ioctl(fd, SIOCSIFFLAGS, &ifr) == 0;
    }
    close(fd);
    return ok;
}

// What a server said, from its thread.
struct Said {
    std::mutex m;
    std::condition_variable cv;
    std::vector<std::string> lines;
    bool Saw(const std::string& text) {
        for (const auto& l : lines)
            if (l.find(text) != std::string::npos) return true;
        return false;
    }
};

struct Served {
    std::unique_ptr<sim::VirtualBoard> board;
    std::unique_ptr<sim::NetServer> server;
    std::shared_ptr<Said> said = std::make_shared<Said>();
    std::string error;

    bool Start() {
        board = sim::VirtualBoard::Create();
        if (!board) return false;
        sim::NetServer::Options o{{"127.0.0.1", "0"}, false, [s = said](const std::string& line) {
                                      std::lock_guard lk(s->m);
                                      s->lines.push_back(line);
                                      s->cv.notify_all();
                                  }};
        server = sim::NetServer::Start(*board, o, &error);
        return server != nullptr;
    }
    bool Saw(const std::string& text) {
        std::lock_guard lk(said->m);
        return said->Saw(text);
    }
    bool WaitFor(const std::string& text, Clock::duration timeout) {
        std::unique_lock lk(said->m);
        return said->cv.wait_for(lk, timeout, [&] { return said->Saw(text); });
    }
};

TEST(NetServerKeepAlive, AVanishedClientFreesTheBoardWithinAMinuteAndAQuietOneKeepsIt) {
    // The quiet client, on the ordinary loopback.
    Served quiet;
    ASSERT_TRUE(quiet.Start()) << quiet.error;
    const int quietClient = testsupport::ConnectToLoopback(quiet.server->Url());
    ASSERT_GE(quietClient, 0);
    ASSERT_TRUE(quiet.WaitFor("connected", seconds(2)));

    // The vanishing one, in a namespace made on a thread of its own (the
    // sockets stay in it; the rest of the process does not move).
    Served gone;
    int goneClient = -1;
    std::string skip;
    std::thread([&] {
        if (unshare(CLONE_NEWNET) != 0) {
            skip = std::string("no network namespace of our own: ") + std::strerror(errno);
            return;
        }
        if (!SetLoopback(true)) {
            skip = std::string("cannot bring the namespace's loopback up: ") + std::strerror(errno);
            return;
        }
        if (!gone.Start()) return;
        goneClient = testsupport::ConnectToLoopback(gone.server->Url());
        if (goneClient >= 0 && gone.WaitFor("connected", seconds(2)) && !SetLoopback(false)) {
            skip = std::string("cannot take the namespace's loopback down: ") + std::strerror(errno);
        }
    }).join();
    if (!skip.empty()) {
        if (goneClient >= 0) close(goneClient);
        close(quietClient);
        GTEST_SKIP() << skip;
    }
    ASSERT_TRUE(gone.server) << gone.error;
    ASSERT_GE(goneClient, 0);

    const auto cut = Clock::now();
    EXPECT_TRUE(gone.WaitFor("stopped answering", seconds(65))) << "the vanished client still holds the board";
    const auto took = Clock::now() - cut;
    EXPECT_LT(took, seconds(60));
    std::printf("the vanished client was given up after %.1f s\n", std::chrono::duration<double>(took).count());

    // All the while, the quiet one kept its board.
    EXPECT_FALSE(quiet.Saw("left")) << "a quiet client was dropped";
    const int newcomer = testsupport::ConnectToLoopback(quiet.server->Url());
    ASSERT_GE(newcomer, 0);
    EXPECT_EQ(testsupport::ReadUntilClosed(newcomer, 2000), std::optional<std::string>(std::string(refusal::kBusy)));
    close(newcomer);
    close(quietClient);
    close(goneClient);
}

}  // namespace
