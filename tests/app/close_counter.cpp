#include "tests/app/close_counter.h"

#include <sys/stat.h>
#include <sys/syscall.h>
#include <unistd.h>

#include <array>
#include <atomic>
#include <cerrno>

namespace {
std::array<std::atomic<int>, 1024> g_closes{};
}

// Counts the port's closes: devices, and descriptors no longer open (a second
// close). Plain files that reuse the number, such as the lock file read while
// a port name is resolved, are not the port.
extern "C" int close(int fd) {
    if (fd >= 0 && fd < static_cast<int>(g_closes.size())) {
        const int saved = errno;
        struct stat st {};
        const bool counted = fstat(fd, &st) != 0 || S_ISCHR(st.st_mode);
        errno = saved;
        if (counted) ++g_closes[fd];
    }
    return static_cast<int>(syscall(SYS_close, fd));
}

void ResetCloseCounts() {
    for (auto& count : g_closes) count = 0;
}

int CloseCount(int fd) { return fd >= 0 && fd < static_cast<int>(g_closes.size()) ? g_closes[fd].load() : 0; }
