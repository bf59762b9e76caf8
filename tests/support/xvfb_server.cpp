#include "tests/support/xvfb_server.h"

#include <fcntl.h>
#include <poll.h>
#include <signal.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cerrno>

XvfbServer StartXvfb(const char* screen, int outputFd) {
    XvfbServer server;
    int ready[2];
    if (pipe2(ready, O_CLOEXEC) != 0) return server;
    server.pid = fork();
    if (server.pid == 0) {
        const int output = outputFd >= 0 ? outputFd : open("/dev/null", O_WRONLY);
        dup2(output, 1);
        dup2(output, 2);
        // Output first: it may be descriptor 3 itself. dup2 clears
        // close-on-exec on the copy, but does nothing if there is no copy.
        if (ready[1] == 3)
            fcntl(3, F_SETFD, 0);
        else
            dup2(ready[1], 3);
        execlp("Xvfb", "Xvfb", "-displayfd", "3", "-screen", "0", screen, "-nolisten", "tcp", "-noreset",
               static_cast<char*>(nullptr));
        _exit(127);
    }
    close(ready[1]);
    // The server writes the number and the newline separately, and dies if
    // the second write finds the pipe closed: read up to the newline.
    std::string number;
    while (server.pid > 0 && number.find('\n') == std::string::npos && number.size() < 16) {
        pollfd p{ready[0], POLLIN, 0};
        if (poll(&p, 1, 20000) <= 0) break;
        char buf[16];
        const ssize_t n = read(ready[0], buf, sizeof buf);
        if (n < 0 && errno == EINTR) continue;
        if (n <= 0) break;
        number.append(buf, static_cast<std::size_t>(n));
    }
    close(ready[0]);
    const auto end = number.find('\n');
    if (end != std::string::npos && end > 0) {
        server.display = ":" + number.substr(0, end);
    } else if (server.pid > 0) {
        kill(server.pid, SIGKILL);
        waitpid(server.pid, nullptr, 0);
        server.pid = -1;
    }
    return server;
}
