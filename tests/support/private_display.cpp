/*
 * Starts an Xvfb server for the tests, optionally with a window manager, and points DISPLAY at it
 * once both respond. Start and Stop handle one server and its log, and the constructor repeats
 * them until an attempt works. After ReportLostConnection, an Xlib handler explains a broken
 * connection with the server's fate and the tail of its log. The handler gets no context argument,
 * so the pid and log descriptor it needs are kept in file-level variables.
 */
#include "tests/support/private_display.h"

#include "tests/support/xvfb_server.h"

#include <fcntl.h>
#include <signal.h>
#include <stdlib.h>
#include <sys/wait.h>
#include <unistd.h>

#include <X11/Xlib.h>

#include <cstdio>
#include <cstdlib>

namespace {

pid_t g_server = -1;
int g_serverLog = -1;  // the server's output, in an unlinked file

int OnLostConnection(Display*) {
    const char* display = getenv("DISPLAY");
    std::string server = "not ours";
    if (g_server > 0) {
        // WNOHANG returns 0 for a server still alive, so a lost connection can be told apart from
        // a dead server without blocking.
        int status = 0;
        const pid_t ended = waitpid(g_server, &status, WNOHANG);
        if (ended == 0) {
            server = "still running";
        } else if (ended == g_server && WIFSIGNALED(status)) {
            server = "killed by signal " + std::to_string(WTERMSIG(status));
        } else if (ended == g_server) {
            server = "exited with status " + std::to_string(WEXITSTATUS(status));
        }
    }
    std::fprintf(stderr, "\n*** lost the connection to the X server of display %s (our Xvfb: %s)\n",
                 display ? display : "(none)", server.c_str());
    // The end of it: the start is the display search's "already running".
    char output[2048];
    const off_t size = g_serverLog >= 0 ? lseek(g_serverLog, 0, SEEK_END) : -1;
    // Only the last 2048 bytes are read: a log of 5000 bytes is read from offset 2952, a shorter
    // one from 0.
    const off_t from = size > static_cast<off_t>(sizeof output) ? size - static_cast<off_t>(sizeof output) : 0;
    const ssize_t n = size > 0 ? pread(g_serverLog, output, sizeof output, from) : -1;
    if (n > 0) std::fprintf(stderr, "*** the end of its output:\n%.*s\n", static_cast<int>(n), output);
    std::fflush(stderr);
    // Xlib ends the process itself if this handler returns, so leaving here fixes the exit status
    // and skips cleanup that might use the dead connection.
    _exit(1);
}

}  // namespace

PrivateDisplay::PrivateDisplay() {
    // A server started beside many others now and then reports a number
    // nobody can connect to; then another one is started.
    for (int attempt = 0; attempt < 5; ++attempt) {
        // An empty name means no server came up, which ends the search; a server that fails a
        // later check is stopped before the next attempt.
        const std::string display = Start();
        if (display.empty()) break;
        if (std::system(("xdpyinfo -display " + display + " >/dev/null 2>&1").c_str()) == 0) {
            const char* manager = std::getenv("PELIDROME_TEST_WINDOW_MANAGER");
            if (manager == nullptr || *manager == '\0' || StartWindowManager(display, manager)) {
                setenv("DISPLAY", display.c_str(), 1);
                return;
            }
            std::fprintf(stderr, "PrivateDisplay: %s did not take display %s\n", manager, display.c_str());
        }
        Stop();
    }
}

// A running manager announces itself through a root window property, and xprop is asked for it
// until it appears. Each attempt polls 200 times with 50 ms pauses, at least 10 seconds, before
// the process is terminated and another started.
bool PrivateDisplay::StartWindowManager(const std::string& display, const char* command) {
    const std::string managed =
        "xprop -display " + display + " -root _NET_SUPPORTING_WM_CHECK 2>/dev/null | grep -q 'window id'";
    // A manager that dies while it starts is started again.
    for (int attempt = 0; attempt < 3; ++attempt) {
        windowManager_ = fork();
        if (windowManager_ == 0) {
            const int devNull = open("/dev/null", O_WRONLY);
            dup2(devNull, 1);
            dup2(devNull, 2);
            setenv("DISPLAY", display.c_str(), 1);
            execlp(command, command, static_cast<char*>(nullptr));
            _exit(127);
        }
        if (windowManager_ < 0) return false;
        for (int i = 0; i < 200; ++i) {
            // Nonzero means the manager has ended or cannot be waited for; the pid is cleared so
            // that nothing signals it later.
            if (waitpid(windowManager_, nullptr, WNOHANG) != 0) {
                windowManager_ = -1;
                break;
            }
            if (std::system(managed.c_str()) == 0) return true;
            usleep(50'000);
        }
        if (windowManager_ > 0) {
            kill(windowManager_, SIGTERM);
            waitpid(windowManager_, nullptr, 0);
            windowManager_ = -1;
        }
    }
    return false;
}

PrivateDisplay::~PrivateDisplay() { Stop(); }

// Call it after construction, when pid_ is known. The handler applies to the whole process.
void PrivateDisplay::ReportLostConnection() {
    g_server = pid_;
    XSetIOErrorHandler(OnLostConnection);
}

std::string PrivateDisplay::Start() {
    char logName[] = "/tmp/pelidrome-xvfb-log-XXXXXX";
    const int log = mkstemp(logName);
    // The open descriptor keeps the nameless file usable, and it disappears by itself when the
    // last holder closes it.
    if (log >= 0) unlink(logName);
    const XvfbServer server = StartXvfb("1280x1024x24", log);
    pid_ = server.pid;
    if (g_serverLog >= 0) close(g_serverLog);
    g_serverLog = log;
    return server.display;
}

void PrivateDisplay::Stop() {
    // The manager goes first, while its display still exists.
    if (windowManager_ > 0) {
        kill(windowManager_, SIGTERM);
        waitpid(windowManager_, nullptr, 0);
        windowManager_ = -1;
    }
    if (pid_ <= 0) return;
    // Cleared before the server is reaped, so the handler never waits on a pid that may have been
    // reused.
    if (g_server == pid_) g_server = -1;
    kill(pid_, SIGTERM);
    waitpid(pid_, nullptr, 0);
    pid_ = -1;
    if (g_serverLog >= 0) close(g_serverLog);
    g_serverLog = -1;
}
