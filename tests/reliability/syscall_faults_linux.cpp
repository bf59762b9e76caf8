// Interposes ioctl and tcsetattr: definitions in the executable win over the
// C library's, and RTLD_NEXT leads on to the real ones (or the sanitizer's).
#include <asm/termbits.h>
#include <dlfcn.h>
#include <sys/ioctl.h>

#include <atomic>
#include <cerrno>
#include <cstdarg>

#include "syscall_faults.h"

namespace {

std::atomic<SyscallFault> injected{SyscallFault::None};

template <typename F>
F Real(const char* name) {
    return reinterpret_cast<F>(dlsym(RTLD_NEXT, name));
}

}  // namespace

void InjectSyscallFault(SyscallFault fault) { injected = fault; }

extern "C" int ioctl(int fd, unsigned long request, ...) noexcept {
    va_list args;
    va_start(args, request);
    void* arg = va_arg(args, void*);
    va_end(args);
    const SyscallFault f = injected;
    if ((f == SyscallFault::ExclusiveRefused && request == TIOCEXCL) ||
        (f == SyscallFault::SpeedRefused && request == TCSETS2)) {
        errno = f == SyscallFault::ExclusiveRefused ? EPERM : EINVAL;
        return -1;
    }
    static const auto real = Real<int (*)(int, unsigned long, ...)>("ioctl");
    return real(fd, request, arg);
}

// struct termios here is the kernel's; only the pointer passes through.
extern "C" int tcsetattr(int fd, int actions, const struct termios* tio) noexcept {
    const SyscallFault f = injected;
    if (f == SyscallFault::SettingsIgnored) return 0;
    if (f == SyscallFault::SettingsFail) {
        errno = EIO;
        return -1;
    }
    static const auto real = Real<int (*)(int, int, const struct termios*)>("tcsetattr");
    return real(fd, actions, tio);
}
