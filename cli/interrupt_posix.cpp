/*
 * Turns the first stop signal into a flag and a byte in a pipe. Commands check the flag between
 * exchanges, while the byte wakes a sleep at once. The byte is not read back, so the pipe stays
 * readable and a signal just before poll is not missed.
 */
#include "cli/interrupt.h"

#include <fcntl.h>
#include <poll.h>
#include <signal.h>
#include <unistd.h>

#include <atomic>
#include <cerrno>

namespace {

std::atomic<bool> requested{false};
std::atomic<int> stopSignal{SIGINT};
int wakePipe[2] = {-1, -1};

constexpr int kStopSignals[] = {SIGINT, SIGTERM, SIGHUP};

void OnStop(int signo) {
    const int saved = errno;
    stopSignal = signo;
    requested = true;
    // Back to the default action, so the same signal a second time ends the process.
    signal(signo, SIG_DFL);
    const char c = 0;
    [[maybe_unused]] const ssize_t n = write(wakePipe[1], &c, 1);
    errno = saved;
}

}  // namespace

void CatchInterrupt() {
    if (wakePipe[0] < 0 && pipe2(wakePipe, O_CLOEXEC | O_NONBLOCK) != 0) return;
    struct sigaction sa {};
    sa.sa_handler = OnStop;
    sigemptyset(&sa.sa_mask);
    // No SA_RESTART: a write blocked on a full pipe must give up. The port's
    // I/O goes on after EINTR.
    sa.sa_flags = 0;
    for (const int signo : kStopSignals) sigaction(signo, &sa, nullptr);
}

bool InterruptRequested() { return requested; }

bool SleepUnlessInterrupted(std::chrono::steady_clock::time_point deadline) {
    using namespace std::chrono;
    while (!requested) {
        const auto left = duration_cast<milliseconds>(deadline - steady_clock::now()).count();
        if (left <= 0) return true;
        pollfd p{wakePipe[0], POLLIN, 0};
        // left is rounded down; the extra millisecond avoids waking early and spinning.
        poll(&p, wakePipe[0] >= 0 ? 1 : 0, static_cast<int>(left) + 1);
    }
    return false;
}

void EndAsInterrupted() {
    const int signo = stopSignal;
    signal(signo, SIG_DFL);
    raise(signo);
    // Reached only if raise returns, for instance with the signal blocked.
    _exit(128 + signo);
}
