// The real program against the real board program, under the display.
#include <gtest/gtest.h>
#include <fcntl.h>
#include <signal.h>
#include <spawn.h>
#include <sys/wait.h>
#include <unistd.h>

#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <fstream>
#include <functional>
#include <sstream>
#include <string>
#include <thread>
#include <vector>

#include "res/string_table.h"
#include "res/version.h"
#include "tests/support/file_text.h"
#include "tests/support/test_locale.h"
#include "tests/support/time_helpers.h"

using namespace std::chrono_literals;

extern char** environ;

namespace {

// Starts a program without waiting for it and returns its pid, or -1 if it could not be started.
// The first argument must be a path, as PATH is not searched.
pid_t Spawn(const std::vector<std::string>& args, const std::string& output) {
    std::vector<char*> argv;
    // The pointers lead into `args`, which is enough because they are needed only until
    // posix_spawn returns.
    for (const std::string& arg : args) argv.push_back(const_cast<char*>(arg.c_str()));
    argv.push_back(nullptr);
    posix_spawn_file_actions_t actions;
    posix_spawn_file_actions_init(&actions);
    // The actions run in this order in the child: standard output is opened on the log first, then
    // standard error is made a copy of it. The other way round, errors would go to the test's own
    // output.
    posix_spawn_file_actions_addopen(&actions, 1, output.c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0600);
    posix_spawn_file_actions_adddup2(&actions, 1, 2);
    posix_spawn_file_actions_addopen(&actions, 0, "/dev/null", O_RDONLY, 0);
    pid_t pid = -1;
    // posix_spawn returns the error number itself, not -1, so anything but 0 is a failure.
    if (posix_spawn(&pid, argv[0], &actions, nullptr, argv.data(), environ) != 0) pid = -1;
    posix_spawn_file_actions_destroy(&actions);
    return pid;
}

// Returns what the command printed, without trailing newlines and spaces. Its exit status is
// dropped and a failed start gives an empty string, so callers must judge by the text.
std::string Shell(const std::string& command) {
    std::string out;
    if (FILE* pipe = popen(command.c_str(), "r")) {
        char buffer[256];
        while (fgets(buffer, sizeof buffer, pipe)) out += buffer;
        pclose(pipe);
    }
    while (!out.empty() && (out.back() == '\n' || out.back() == ' ')) out.pop_back();
    return out;
}

bool WaitFor(const std::function<bool()>& done, std::chrono::milliseconds timeout) {
    // The leading :: is needed: a plain WaitFor would find this two-argument function and not the
    // global one that takes the polling step.
    return ::WaitFor(done, timeout, 50ms);
}

// Waits for the process to end (at most `timeout`); kills it otherwise.
int Reap(pid_t pid, std::chrono::milliseconds timeout) {
    int status = 0;
    // With WNOHANG waitpid returns 0 while the process is still running, so only its pid counts as
    // ended.
    const bool ended = WaitFor([&] { return waitpid(pid, &status, WNOHANG) == pid; }, timeout);
    if (!ended) {
        kill(pid, SIGKILL);
        // Collects the killed process so that no zombie is left. The -1 returned here is also what
        // a death by signal gives.
        waitpid(pid, &status, 0);
        return -1;
    }
    return WIFEXITED(status) ? WEXITSTATUS(status) : -1;
}

// The built programs, or installed ones named by the environment.
std::string ProgramFile(const char* variable, const char* built) {
    const char* path = std::getenv(variable);
    // A variable that is set but empty counts as not set.
    return path && *path ? path : built;
}

}  // namespace

TEST(Program, ShowsItsWindowAndConnectClickReachesTheBoard) {
    const std::string dir = std::getenv("XDG_RUNTIME_DIR");
    const std::string boardLog = dir + "/board.log", programLog = dir + "/program.log";
    const std::string boardFile = ProgramFile("PELIDROME_TEST_BOARD", PELIDROME_BOARD_EXE);
    const pid_t board = Spawn({boardFile, "--port", "COM1", "--headless"}, boardLog);
    ASSERT_GT(board, 0);
    // The program must not start before the board has its port, and the log naming COM1 is the
    // sign of that.
    ASSERT_TRUE(WaitFor([&] { return ReadFile(boardLog).find("COM1") != std::string::npos; }, 5s))
        << ReadFile(boardLog);

    const pid_t program = Spawn({ProgramFile("PELIDROME_TEST_PROGRAM", PELIDROME_EXE)}, programLog);
    ASSERT_GT(program, 0);
    std::string window;
    // Not an ASSERT: without a window the clicks are skipped, but both processes still have to be
    // ended and collected below.
    EXPECT_TRUE(WaitFor(
        [&] {
            window = Shell("xdotool search --onlyvisible --pid " + std::to_string(program) +
                           " --name '^Pelidrome$' 2>/dev/null | tail -1");
            return !window.empty();
        },
        10s));
    if (!window.empty()) {
        // The Connect button's centre, from its template box (184, 180, 50, 14
        // in a 302 x 201 dialog-unit client area).
        const std::string geometry = Shell("xdotool getwindowgeometry --shell " + window);
        int width = 0, height = 0;
        std::istringstream lines(geometry);
        for (std::string line; std::getline(lines, line);) {
            if (line.rfind("WIDTH=", 0) == 0) width = std::stoi(line.substr(6));
            if (line.rfind("HEIGHT=", 0) == 0) height = std::stoi(line.substr(7));
        }
        ASSERT_GT(width, 0) << geometry;
        // Scales the centre from dialog units to pixels, multiplying first so that the integer
        // division loses less than a pixel. A window 604 wide and 402 high gives x = 209 * 604 /
        // 302 = 418 and y = 187 * 402 / 201 = 374.
        const int x = (184 + 25) * width / 302, y = (180 + 7) * height / 201;
        Shell("xdotool mousemove --window " + window + " " + std::to_string(x) + " " + std::to_string(y) + " click 1");
        EXPECT_TRUE(WaitFor([&] { return ReadFile(boardLog).find(res::kGreetingLine2) != std::string::npos; }, 10s))
            << ReadFile(boardLog);
        EXPECT_NE(ReadFile(boardLog).find(res::kGreetingLine1), std::string::npos);
        // Esc ends the dialog, and with it the program, which is what the exit status of 0 checked
        // below relies on.
        Shell("xdotool mousemove --window " + window + " 10 10 key Escape");
    }
    EXPECT_EQ(Reap(program, 10s), 0) << ReadFile(programLog);
    // The board does not end by itself. Its status is not checked, as it may die from the signal.
    kill(board, SIGTERM);
    Reap(board, 5s);
}

// Answered without a window, so without a display at all.
TEST(Program, AnswersHelpAndVersionWithoutAWindow) {
    const std::string program = ProgramFile("PELIDROME_TEST_PROGRAM", PELIDROME_EXE);
    struct Case {
        const char* args;
        const char* starts;
    };
    // The usage is in the locale's messages language; the version line is not words.
    const bool japanese = RequestedTestLocale().rfind("ja_", 0) == 0;
    const char* usage = japanese ? "使い方: Pelidrome [--help | --version]\n" : "Usage: Pelidrome [--help | --version]\n";
    // The last row has the option behind another argument, so it must be found in any place and
    // not just the first.
    for (const Case& c : {Case{"--help", usage}, Case{"-h", usage},
                          Case{"--version", "Pelidrome " PELIDROME_VERSION_STRING "\n"},
                          Case{"ignored --version", "Pelidrome " PELIDROME_VERSION_STRING}}) {
        SCOPED_TRACE(c.args);
        // Both display variables are removed, so an attempt to open a window would fail. The shell
        // adds the exit status as a last line, because Shell itself drops it.
        const std::string out =
            Shell("env -u DISPLAY -u WAYLAND_DISPLAY '" + program + "' " + c.args + " 2>&1; echo \"status=$?\"");
        EXPECT_EQ(out.rfind(c.starts, 0), 0u) << out;
        EXPECT_NE(out.find("\nstatus=0"), std::string::npos) << out;
    }
    const std::string help = Shell("'" + program + "' --help");
    EXPECT_NE(help.find("pelidromectl(1)"), std::string::npos) << help;
}
