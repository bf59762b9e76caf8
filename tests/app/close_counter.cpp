#include "tests/app/close_counter.h"

#include <sys/syscall.h>
#include <unistd.h>

#include <array>
#include <atomic>

namespace {
std::array<std::atomic<int>, 1024> g_closes{};
}

extern "C" int close(int fd) {
    if (fd >= 0 && fd < static_cast<int>(g_closes.size())) ++g_closes[fd];
    return static_cast<int>(syscall(SYS_close, fd));
}

void ResetCloseCounts() {
    for (auto& count : g_closes) count = 0;
}

int CloseCount(int fd) { return fd >= 0 && fd < static_cast<int>(g_closes.size()) ? g_closes[fd].load() : 0; }
