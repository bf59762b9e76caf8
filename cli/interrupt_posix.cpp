#include "cli/interrupt.h"

#include <fcntl.h>
#include <poll.h>
#include <signal.h>
#include <unistd.h>

#include <atomic>
#include <cerrno>

namespace {

std::atomic<bool> requested{false};
int wakePipe[2] = {-1, -1};

void OnStop(int signo) {
    const int saved = errno;
    requested = true;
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
    sa.sa_flags = SA_RESTART;  // a write of a row is not cut short
    sigaction(SIGINT, &sa, nullptr);
    sigaction(SIGTERM, &sa, nullptr);
}

bool InterruptRequested() { return requested; }

bool SleepUnlessInterrupted(std::chrono::steady_clock::time_point deadline) {
    using namespace std::chrono;
    while (!requested) {
        const auto left = duration_cast<milliseconds>(deadline - steady_clock::now()).count();
        if (left <= 0) return true;
        pollfd p{wakePipe[0], POLLIN, 0};
        poll(&p, wakePipe[0] >= 0 ? 1 : 0, static_cast<int>(left) + 1);
    }
    return false;
}
