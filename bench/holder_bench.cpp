// A failed open on a busy port while many processes hold many descriptors:
// the diagnosis (the holder search) against its time budget, and the whole
// search without a budget for scale.
#include <fcntl.h>
#include <signal.h>
#include <sys/resource.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <vector>

#include "board/port_diagnosis.h"
#include "board/port/port_holders.h"
#include "sim/virtual_board.h"

namespace {

using Clock = std::chrono::steady_clock;

constexpr int kProcesses = 300;
constexpr int kDescriptors = 1000;
constexpr double kTargetMs = 150;  // the 100 ms budget and the rest of the diagnosis

double Median(std::vector<double> v) {
    std::sort(v.begin(), v.end());
    return v[v.size() / 2];
}

// A process with kDescriptors open files, until killed.
pid_t Crowd() {
    const pid_t pid = fork();
    if (pid != 0) return pid;
    rlimit limit{};
    getrlimit(RLIMIT_NOFILE, &limit);
    limit.rlim_cur = std::min<rlim_t>(limit.rlim_max, kDescriptors + 64);
    setrlimit(RLIMIT_NOFILE, &limit);
    const int base = open("/dev/null", O_RDONLY);
    for (int i = 1; i < kDescriptors && dup(base) >= 0; ++i) {
    }
    pause();
    _exit(0);
}

// Holds the device open without the lock, so only the descriptor search finds it.
pid_t Holder(const std::string& device) {
    const pid_t pid = fork();
    if (pid != 0) return pid;
    if (open(device.c_str(), O_RDWR | O_NOCTTY) < 0) _exit(1);
    pause();
    _exit(0);
}

template <class F>
double Milliseconds(F&& f) {
    const auto start = Clock::now();
    f();
    return std::chrono::duration<double, std::milli>(Clock::now() - start).count();
}

}  // namespace

int main() {
    auto board = sim::VirtualBoard::Create();
    if (!board) return 1;
    std::vector<pid_t> children;
    for (int i = 0; i < kProcesses; ++i) children.push_back(Crowd());
    children.push_back(Holder(board->SlavePath()));
    usleep(500000);

    std::vector<double> diagnosis, whole;
    bool found = false;
    for (int run = 0; run < 9; ++run) {
        diagnosis.push_back(Milliseconds([&] { DiagnosePort(board->SlavePath(), EBUSY); }));
        whole.push_back(Milliseconds([&] {
            found = !ScanProcesses(board->SlavePath(), std::chrono::hours(1)).holders.empty();
        }));
    }
    for (pid_t pid : children) kill(pid, SIGKILL);
    for (pid_t pid : children) waitpid(pid, nullptr, 0);

    const double ms = Median(diagnosis);
    std::printf("busy port, %d processes x %d descriptors: diagnosis %.1f ms (target %.0f ms), "
                "whole search %.1f ms%s\n",
                kProcesses, kDescriptors, ms, kTargetMs, Median(whole), found ? "" : " (holder not found)");
    return ms <= kTargetMs ? 0 : 1;
}
