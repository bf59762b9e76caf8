/*
 * Sends text out on POSIX by two paths: PrintOut and PrintErr fill stdio's buffers, while
 * WriteStandardOutput writes straight to the descriptor, so buffered text has to be flushed first
 * to keep its place.
 */
#include "cli/standard_output.h"

#include <fcntl.h>
#include <poll.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <cstdio>

#include "cli/interrupt.h"

void PrintOut(std::string_view text) { std::fwrite(text.data(), 1, text.size(), stdout); }

void PrintErr(std::string_view text) { std::fwrite(text.data(), 1, text.size(), stderr); }

void KeepLineEndsAsWritten() {}

Written WriteStandardOutput(std::string_view text) {
    while (!text.empty()) {
        const ssize_t n = write(STDOUT_FILENO, text.data(), text.size());
        if (n > 0) {
            // A pipe may take only part: of 10 bytes with 4 written, the next pass sends the other
            // 6.
            text.remove_prefix(static_cast<std::size_t>(n));
            continue;
        }
        if (n < 0 && errno == EINTR) {
            if (InterruptRequested()) return Written::Interrupted;
            continue;
        }
        if (n < 0 && errno == EAGAIN) {  // a non-blocking descriptor from the caller
            pollfd p{STDOUT_FILENO, POLLOUT, 0};
            // Waits without a timeout. Unless a stop was requested, write is tried again and
            // reports any real error itself.
            if (poll(&p, 1, -1) < 0 && errno == EINTR && InterruptRequested()) return Written::Interrupted;
            continue;
        }
        // A return of 0 sets no errno, but Failed promises a cause there.
        if (n == 0) errno = EIO;
        return Written::Failed;
    }
    return Written::Done;
}

bool StandardOutputHoldsData() {
    struct stat st {};
    return fstat(STDOUT_FILENO, &st) == 0 && S_ISREG(st.st_mode) && st.st_size > 0;
}

void GuardStandardDescriptors() {
    // Goes upwards because open returns the lowest free number: with 0 in use, a closed 1 gets its
    // guard directly.
    for (int fd = 0; fd <= 2; ++fd) {
        if (fcntl(fd, F_GETFD) != -1 || errno != EBADF) continue;
        // Input opened for writing, output for reading: every use fails, EBADF.
        const int guard = open("/dev/null", fd == 0 ? O_WRONLY : O_RDONLY);
        if (guard >= 0 && guard != fd) {
            dup2(guard, fd);
            close(guard);
        }
    }
}
