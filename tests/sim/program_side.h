#pragma once
// The program's end of the virtual board's line, opened the plain POSIX way
// so that the board is tested without the board-link code.
#include <fcntl.h>
#include <poll.h>
#include <termios.h>
#include <unistd.h>

#include <chrono>
#include <cstdint>
#include <string>
#include <vector>

namespace simtest {

using Bytes = std::vector<std::uint8_t>;
using std::chrono::milliseconds;

class ProgramSide {
public:
    // Opens path raw 8E1 at speed (the program's line format).
    explicit ProgramSide(const std::string& path, speed_t speed = B38400) {
        fd_ = open(path.c_str(), O_RDWR | O_NOCTTY | O_NONBLOCK | O_CLOEXEC);
        if (fd_ < 0) return;
        termios t{};
        tcgetattr(fd_, &t);
        cfmakeraw(&t);
        t.c_cflag |= CLOCAL | CREAD | PARENB | CS8;
        t.c_iflag |= INPCK;
        t.c_iflag &= ~(IXON | IXOFF);
        cfsetispeed(&t, speed);
        cfsetospeed(&t, speed);
        tcsetattr(fd_, TCSANOW, &t);
    }
    ~ProgramSide() { Close(); }
    ProgramSide(const ProgramSide&) = delete;
    ProgramSide& operator=(const ProgramSide&) = delete;

    bool IsOpen() const { return fd_ >= 0; }
    int Fd() const { return fd_; }
    void Close() {
        if (fd_ >= 0) close(fd_);
        fd_ = -1;
    }

    bool Write(const Bytes& bytes) {
        return write(fd_, bytes.data(), bytes.size()) == static_cast<ssize_t>(bytes.size());
    }

    // Reads until n bytes are in or timeout passes. *error gets errno of a
    // failed read (EIO after a hang-up), else 0.
    Bytes Read(std::size_t n, milliseconds timeout, int* error = nullptr) {
        Bytes got;
        if (error) *error = 0;
        const auto deadline = std::chrono::steady_clock::now() + timeout;
        while (got.size() < n) {
            const auto left = std::chrono::duration_cast<milliseconds>(deadline - std::chrono::steady_clock::now());
            if (left.count() < 0) break;
            pollfd p{fd_, POLLIN, 0};
            if (poll(&p, 1, static_cast<int>(left.count()) + 1) <= 0) continue;
            std::uint8_t buf[256];
            const ssize_t r = read(fd_, buf, std::min(sizeof buf, n - got.size()));
            if (r < 0 && errno != EAGAIN && errno != EINTR) {
                if (error) *error = errno;
                break;
            }
            if (r == 0) break;
            if (r > 0) got.insert(got.end(), buf, buf + r);
        }
        return got;
    }

    // Everything that arrives until the line stays quiet for `quiet`.
    Bytes ReadUntilQuiet(milliseconds quiet) {
        Bytes got;
        for (;;) {
            Bytes b = Read(1, quiet);
            if (b.empty()) return got;
            got.insert(got.end(), b.begin(), b.end());
        }
    }

    // One byte out, its reply (and anything right behind it) back.
    Bytes Send(std::uint8_t byte, milliseconds quiet = milliseconds(40)) {
        if (!Write({byte})) return {};
        return ReadUntilQuiet(quiet);
    }

private:
    int fd_ = -1;
};

}  // namespace simtest
