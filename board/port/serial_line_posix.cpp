// The serial device on POSIX, one kind of line (line_kind.h): an exclusive,
// raw 8E1 terminal with total read and write deadlines built from poll().
#include <fcntl.h>
#include <poll.h>
#include <sys/file.h>
#include <sys/ioctl.h>
#include <termios.h>
#include <unistd.h>

#include <cerrno>
#include <chrono>

#include "board/board_link.h"
#include "board/port/deadline.h"
#include "board/port/line_settings.h"
#include "board/port/low_latency.h"
#include "board/port/line_kind.h"
#include "board/port/port_open.h"
#include "board/port/port_names_posix.h"

namespace {

using Clock = std::chrono::steady_clock;

// owner: this descriptor set TIOCEXCL. The flag and the output queue belong
// to the tty, not to the descriptor: a refused open must touch neither, or it
// strips the holder's exclusivity and drops the holder's output.
void Release(int fd, bool owner) {
    if (owner) {
        // Output held back by the line (CTS) would make close() wait for the
        // driver's closing time, half a minute on many UARTs.
        tcflush(fd, TCOFLUSH);
        // TIOCEXCL outlives the close on a pty.
        ioctl(fd, TIOCNXCL);
    }
    close(fd);
}

// Waits for events on fd until the deadline: >0 ready, 0 deadline, <0 error.
int WaitFor(int fd, short events, Clock::time_point deadline, short* revents) {
    for (;;) {
        pollfd p{fd, events, 0};
        const int r = poll(&p, 1, RemainingMs(deadline));
        if (r < 0 && errno == EINTR) continue;
        *revents = p.revents;
        return r;
    }
}

}  // namespace

HANDLE OpenPortDevice(std::string_view name) {
    const PortRoute route = RoutePort(name);
    if (route.LeadsNowhere()) {
        errno = ENOENT;  // as a pulled adapter's node
        return INVALID_HANDLE_VALUE;
    }
    const int fd = open(route.path.c_str(), O_RDWR | O_NOCTTY | O_NONBLOCK | O_CLOEXEC);
    if (fd < 0) return INVALID_HANDLE_VALUE;
    // flock also binds root and closes TIOCEXCL's window between open and ioctl.
    if (flock(fd, LOCK_EX | LOCK_NB) != 0) {
        Release(fd, false);
        errno = EBUSY;
        return INVALID_HANDLE_VALUE;
    }
    return HANDLE{fd};
}

static HANDLE SerialOpen(std::string_view portName, std::uint32_t baudRate) {
    const HANDLE opened = OpenPortDevice(portName);
    if (opened == INVALID_HANDLE_VALUE) return INVALID_HANDLE_VALUE;
    const int fd = opened.fd;
    auto refuse = [fd](bool owner) {
        const int error = errno;
        Release(fd, owner);
        errno = error;
        return INVALID_HANDLE_VALUE;
    };
    if (ioctl(fd, TIOCEXCL) != 0) return refuse(false);
    if (!ConfigureLine(HANDLE{fd}, baudRate)) return refuse(true);
    return HANDLE{fd, RequestLowLatency(fd)};
}

static void SerialClose(HANDLE port) {
    if (port == INVALID_HANDLE_VALUE) return;
    // The flag belongs to the port: the next program gets it as it was.
    if (port.lowLatencySet) DropLowLatency(port.fd);
    Release(port.fd, true);
}

int PortLastError() { return errno; }

// A hang-up reads as EIO (see PortRead); a USB adapter's node that has gone
// answers ENXIO or ENODEV.
// A network port's connection closed or broken (NetLine) is the same.
bool PortLineGone(int lastError) {
    return lastError == EIO || lastError == ENXIO || lastError == ENODEV || lastError == ECONNRESET ||
           lastError == EPIPE || lastError == ECONNABORTED;
}

static bool SerialWrite(HANDLE port, const std::uint8_t* data, std::size_t size, std::size_t* written) {
    const auto deadline = Clock::now() + std::chrono::milliseconds(PORT_TIMEOUT_MS);
    *written = 0;
    while (*written < size) {
        const ssize_t n = write(port.fd, data + *written, size - *written);
        if (n > 0) {
            *written += static_cast<std::size_t>(n);
            continue;
        }
        if (n < 0 && errno == EINTR) continue;
        if (n < 0 && errno != EAGAIN) return false;
        short revents = 0;
        const int r = WaitFor(port.fd, POLLOUT, deadline, &revents);
        if (r < 0) return false;
        if (r == 0) return true;  // held back past the deadline
        if ((revents & (POLLERR | POLLHUP | POLLNVAL)) && !(revents & POLLOUT)) {
            errno = (revents & POLLNVAL) ? EBADF : EIO;
            return false;
        }
    }
    return true;
}

static bool SerialRead(HANDLE port, std::uint8_t* data, std::size_t size, std::size_t* received) {
    const auto deadline = Clock::now() + std::chrono::milliseconds(PORT_TIMEOUT_MS);
    *received = 0;
    while (*received < size) {
        short revents = 0;
        const int r = WaitFor(port.fd, POLLIN, deadline, &revents);
        if (r < 0) return false;
        if (r == 0) return true;  // deadline: report what came
        if (revents & POLLNVAL) {
            errno = EBADF;
            return false;
        }
        const ssize_t n = read(port.fd, data + *received, size - *received);
        if (n > 0) {
            *received += static_cast<std::size_t>(n);
        } else if (n == 0) {
            errno = EIO;  // readable yet empty: the other end is gone
            return false;
        } else if (errno == EAGAIN || errno == EINTR) {
            if (revents & (POLLHUP | POLLERR)) {
                errno = EIO;
                return false;
            }
        } else {
            return false;
        }
    }
    return true;
}

static void SerialDiscardInput(HANDLE port) { tcflush(port.fd, TCIFLUSH); }

const LineKind& SerialLine() {
    static const LineKind serial{[](std::string_view, std::string*) { return true; }, SerialOpen, SerialClose, SerialWrite,
                                 SerialRead, SerialDiscardInput};
    return serial;
}
