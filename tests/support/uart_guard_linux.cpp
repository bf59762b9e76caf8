// Interposes the C library's opens: definitions in the executable win over
// the library's, and RTLD_NEXT leads on to the real ones (or the sanitizer's).
// Not fortified here: the fortified headers define open() themselves.
#undef _FORTIFY_SOURCE
#include "tests/support/uart_guard.h"

#include <dlfcn.h>
#include <fcntl.h>
#include <limits.h>
#include <stdlib.h>

#include <cerrno>
#include <cstdarg>
#include <cstring>
#include <mutex>

namespace {

std::mutex g_lock;
std::vector<std::string> g_tried;

// A /dev/ttyS* name, or a link that leads to one.
bool NamesUart(const char* path, bool* exists) {
    char real[PATH_MAX];
    const int saved = errno;
    *exists = realpath(path, real) != nullptr;
    errno = saved;
    return std::strncmp(path, "/dev/ttyS", 9) == 0 || (*exists && std::strncmp(real, "/dev/ttyS", 9) == 0);
}

// Records an open of a UART; true when it is refused (the node exists: an
// absent one fails on its own, as it would without the guard).
bool Refused(int dirfd, const char* path) {
    bool exists = false;
    if (path == nullptr || (path[0] != '/' && dirfd != AT_FDCWD) || !NamesUart(path, &exists)) return false;
    std::lock_guard lk(g_lock);
    g_tried.emplace_back(path);
    if (!exists) return false;
    errno = EACCES;
    return true;
}

// The third argument, there only when the flags create a file.
mode_t ModeOf(int flags, va_list args) {
    const bool creates = (flags & O_CREAT) != 0 || (flags & O_TMPFILE) == O_TMPFILE;
    return creates ? static_cast<mode_t>(va_arg(args, int)) : 0;
}

template <typename F>
F Real(const char* name) {
    return reinterpret_cast<F>(dlsym(RTLD_NEXT, name));
}

using OpenFn = int (*)(const char*, int, ...);
using OpenAtFn = int (*)(int, const char*, int, ...);
using Open2Fn = int (*)(const char*, int);
using OpenAt2Fn = int (*)(int, const char*, int);

}  // namespace

extern "C" int open(const char* path, int flags, ...) {
    va_list args;
    va_start(args, flags);
    const mode_t mode = ModeOf(flags, args);
    va_end(args);
    if (Refused(AT_FDCWD, path)) return -1;
    static const OpenFn real = Real<OpenFn>("open");
    return real(path, flags, mode);
}

extern "C" int open64(const char* path, int flags, ...) {
    va_list args;
    va_start(args, flags);
    const mode_t mode = ModeOf(flags, args);
    va_end(args);
    if (Refused(AT_FDCWD, path)) return -1;
    static const OpenFn real = Real<OpenFn>("open64");
    return real(path, flags, mode);
}

extern "C" int openat(int dirfd, const char* path, int flags, ...) {
    va_list args;
    va_start(args, flags);
    const mode_t mode = ModeOf(flags, args);
    va_end(args);
    if (Refused(dirfd, path)) return -1;
    static const OpenAtFn real = Real<OpenAtFn>("openat");
    return real(dirfd, path, flags, mode);
}

extern "C" int openat64(int dirfd, const char* path, int flags, ...) {
    va_list args;
    va_start(args, flags);
    const mode_t mode = ModeOf(flags, args);
    va_end(args);
    if (Refused(dirfd, path)) return -1;
    static const OpenAtFn real = Real<OpenAtFn>("openat64");
    return real(dirfd, path, flags, mode);
}

// What fortified callers elsewhere (the toolkit's libraries) reach.
extern "C" int __open_2(const char* path, int flags) {
    if (Refused(AT_FDCWD, path)) return -1;
    static const Open2Fn real = Real<Open2Fn>("__open_2");
    return real(path, flags);
}

extern "C" int __open64_2(const char* path, int flags) {
    if (Refused(AT_FDCWD, path)) return -1;
    static const Open2Fn real = Real<Open2Fn>("__open64_2");
    return real(path, flags);
}

extern "C" int __openat_2(int dirfd, const char* path, int flags) {
    if (Refused(dirfd, path)) return -1;
    static const OpenAt2Fn real = Real<OpenAt2Fn>("__openat_2");
    return real(dirfd, path, flags);
}

extern "C" int __openat64_2(int dirfd, const char* path, int flags) {
    if (Refused(dirfd, path)) return -1;
    static const OpenAt2Fn real = Real<OpenAt2Fn>("__openat64_2");
    return real(dirfd, path, flags);
}

std::vector<std::string> UartOpensTried() {
    std::lock_guard lk(g_lock);
    return g_tried;
}

void ForgetUartOpens() {
    std::lock_guard lk(g_lock);
    g_tried.clear();
}
