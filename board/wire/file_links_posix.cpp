/*
 * Both lookups turn a failed system call into an empty string, so callers test for emptiness
 * rather than errno.
 */
#include "board/wire/file_links.h"

#include <unistd.h>

#include <cstdlib>
#include <memory>

std::string RealPath(const std::string& path) {
    std::unique_ptr<char, decltype(&std::free)> real(realpath(path.c_str(), nullptr), &std::free);
    return real ? std::string(real.get()) : std::string();
}

std::string ReadLink(const std::string& path) {
    char buf[4096];
    const ssize_t n = readlink(path.c_str(), buf, sizeof buf);
    // A full buffer may hold a cut-off target, so 4096 bytes count as failure.
    return n <= 0 || n == sizeof buf ? std::string() : std::string(buf, static_cast<std::size_t>(n));
}
