// A program killed while connected leaves its port exclusive (TIOCEXCL
// outlives it, since the board keeps its side of the pty); the board must
// make the port openable again. As user nobody: TIOCEXCL does not bind root.
#include <gtest/gtest.h>
#include <signal.h>
#include <sys/ioctl.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <fcntl.h>

#include <cerrno>
#include <chrono>
#include <functional>

#include "board/board_link.h"
#include "sim/virtual_board.h"
#include "tests/support/as_nobody.h"
#include "tests/support/time_helpers.h"

namespace {

using Kind = sim::LineEvent::Kind;
using std::chrono::milliseconds;

// Runs fn in a child process as user nobody; its exit status (fn's result).
// ready, when given, gets one byte from the child when fn says so.
class AsNobody {
public:
    explicit AsNobody(const std::function<int(int readyFd)>& fn) {
        int fds[2];
        if (pipe2(fds, O_CLOEXEC) != 0) return;
        pid_ = fork();
        if (pid_ == 0) {
            close(fds[0]);
            if (!BecomeNobody()) _exit(126);
            _exit(fn(fds[1]));
        }
        close(fds[1]);
        ready_ = fds[0];
    }
    ~AsNobody() {
        Kill();
        if (ready_ >= 0) close(ready_);
    }
    bool WaitReady() {
        char c;
        return read(ready_, &c, 1) == 1;
    }
    int Wait() {
        int status = 0;
        if (pid_ > 0 && waitpid(pid_, &status, 0) == pid_) pid_ = -1;
        return status;
    }
    void Kill() {
        if (pid_ <= 0) return;
        kill(pid_, SIGKILL);
        Wait();
    }

private:
    pid_t pid_ = -1;
    int ready_ = -1;
};

// Opens the port as the program does; 0, or the errno of the failure.
int OpenAndCloseAsNobody(const std::string& path) {
    AsNobody child([&](int) {
        HANDLE port = OpenBoardPort(path.c_str(), 38400);
        if (port == INVALID_HANDLE_VALUE) return PortLastError() & 0xFF;
        CloseBoardPort(port);
        return 0;
    });
    const int status = child.Wait();
    return WIFEXITED(status) ? WEXITSTATUS(status) : -1;
}

bool HasEvent(sim::VirtualBoard& board, Kind kind, std::vector<sim::LineEvent>& seen) {
    for (const auto& e : board.TakeTrace().lineEvents) seen.push_back(e);
    for (const auto& e : seen)
        if (e.kind == kind) return true;
    return false;
}

TEST(LeftExclusive, BoardUnlocksAPortItsKilledProgramLeftExclusive) {
    auto board = sim::VirtualBoard::Create();
    ASSERT_TRUE(board);
    const std::string path = board->SlavePath();
    ASSERT_EQ(chmod(path.c_str(), 0666), 0);

    // A program that ends normally undoes its lock: nothing for the board to do.
    ASSERT_EQ(OpenAndCloseAsNobody(path), 0);

    AsNobody killed([&](int ready) {
        HANDLE port = OpenBoardPort(path.c_str(), 38400);
        if (port == INVALID_HANDLE_VALUE) return 1;
        [[maybe_unused]] ssize_t n = write(ready, "k", 1);
        pause();
        return 0;
    });
    ASSERT_TRUE(killed.WaitReady()) << "the program could not open the port";
    EXPECT_EQ(OpenAndCloseAsNobody(path), EBUSY) << "a second program got in while the first had the port";
    killed.Kill();

    std::vector<sim::LineEvent> events;
    WaitFor([&] { return HasEvent(*board, Kind::ExclusiveReleased, events); }, std::chrono::seconds(5), milliseconds(5));
    EXPECT_TRUE(HasEvent(*board, Kind::ExclusiveReleased, events)) << "the board did not see the port left locked";
    EXPECT_EQ(OpenAndCloseAsNobody(path), 0) << "the port stays locked after its program died";
    int releases = 0;
    for (const auto& e : events) releases += e.kind == Kind::ExclusiveReleased;
    EXPECT_EQ(releases, 1) << "released after a normal close too";
}

}  // namespace
