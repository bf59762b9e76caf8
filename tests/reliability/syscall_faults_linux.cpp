// Interposes ioctl and tcsetattr: definitions in the executable win over the
// C library's, and RTLD_NEXT leads on to the real ones (or the sanitizer's).
#include <asm/termbits.h>
#include <linux/serial.h>
#include <dlfcn.h>
#include <sys/ioctl.h>

#include <atomic>
#include <cerrno>
#include <cstdarg>
#include <mutex>

#include "syscall_faults.h"

namespace {

std::atomic<SyscallFault> injected{SyscallFault::None};
std::atomic<std::uint32_t> driverSpeed{0};
std::atomic<int> serialFlags{-1};
std::atomic<int> serialSets{0};
std::mutex handedLock;
HandedSettings handed;

template <typename F>
F Real(const char* name) {
    return reinterpret_cast<F>(dlsym(RTLD_NEXT, name));
}

}  // namespace

void InjectSyscallFault(SyscallFault fault) { injected = fault; }

void InjectDriverSpeed(std::uint32_t actual) { driverSpeed = actual; }

void EmulateSerialDriver(int flags) {
    serialFlags = flags;
    serialSets = 0;
}

int EmulatedSerialFlags() { return serialFlags; }

int SerialSetCalls() { return serialSets; }

HandedSettings LastHandedSettings() {
    std::lock_guard lk(handedLock);
    return handed;
}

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
    if ((request == TIOCGSERIAL || request == TIOCSSERIAL) && serialFlags >= 0 && arg != nullptr) {
        auto* serial = static_cast<serial_struct*>(arg);
        if (request == TIOCGSERIAL) {
            *serial = serial_struct{};
            serial->flags = serialFlags;
            return 0;
        }
        if (f == SyscallFault::SerialSetRefused) {
            errno = EPERM;
            return -1;
        }
        ++serialSets;
        serialFlags = serial->flags;
        return 0;
    }
    static const auto real = Real<int (*)(int, unsigned long, ...)>("ioctl");
    const std::uint32_t actual = driverSpeed;
    if (request == TCSETS2 && actual != 0 && arg != nullptr) {
        struct termios2 approximated = *static_cast<const struct termios2*>(arg);
        approximated.c_ispeed = actual;
        approximated.c_ospeed = actual;
        return real(fd, request, &approximated);
    }
    return real(fd, request, arg);
}

// struct termios here is the kernel's: its four flag words lie where the C
// library's do, and only the pointer passes through.
extern "C" int tcsetattr(int fd, int actions, const struct termios* tio) noexcept {
    {
        std::lock_guard lk(handedLock);
        handed = {tio->c_iflag, tio->c_oflag, tio->c_cflag, tio->c_lflag};
    }
    const SyscallFault f = injected;
    if (f == SyscallFault::SettingsIgnored) return 0;
    if (f == SyscallFault::SettingsFail) {
        errno = EIO;
        return -1;
    }
    static const auto real = Real<int (*)(int, int, const struct termios*)>("tcsetattr");
    const int result = real(fd, actions, tio);
    if (f == SyscallFault::StickParityKept && result == 0) {
        // Put back through the kernel's own call: the C library's struct is
        // not the one declared here.
        static const auto realIoctl = Real<int (*)(int, unsigned long, ...)>("ioctl");
        struct termios kept {};
        if (realIoctl(fd, TCGETS, &kept) == 0) {
            kept.c_cflag |= CMSPAR;
            realIoctl(fd, TCSETS, &kept);
        }
    }
    return result;
}
