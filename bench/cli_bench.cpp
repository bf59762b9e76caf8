// pelidromectl lcd from process start to exit against the virtual board
// pacing at 38400 bit/s, as a ratio to the wire time of its exchanges. The
// same update made in this process, interleaved with the runs, shows how
// much of the time is the tool's own (start, open, close, exit) and how much
// the machine's load on the exchanges.
#include <spawn.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <string>
#include <vector>

#include "board/board_link.h"
#include "board/board_port.h"
#include "sim/virtual_board.h"

extern char** environ;

namespace {

using Clock = std::chrono::steady_clock;

constexpr double kTarget = 1.2;
constexpr std::uint32_t kBaud = 38400;

double Median(std::vector<double> v) {
    std::sort(v.begin(), v.end());
    return v[v.size() / 2];
}

// The same update without a process of its own: open, UpdateLcd, close.
double InProcess(const std::string& path, const std::string& line) {
    const auto start = Clock::now();
    BoardPort port(path, kBaud);
    if (!port.IsOpen() || UpdateLcd(port.Handle(), line, line) != 1) {
        std::fprintf(stderr, "in-process LCD update failed\n");
        std::exit(1);
    }
    port.Close();
    return std::chrono::duration<double, std::milli>(Clock::now() - start).count();
}

// Milliseconds from the spawn to the exit's reaping.
double RunOnce(const std::vector<std::string>& args) {
    std::vector<char*> argv{const_cast<char*>(PELIDROMECTL_BINARY)};
    for (const auto& a : args) argv.push_back(const_cast<char*>(a.c_str()));
    argv.push_back(nullptr);
    const auto start = Clock::now();
    pid_t pid = 0;
    if (posix_spawn(&pid, argv[0], nullptr, nullptr, argv.data(), environ) != 0) {
        std::perror("posix_spawn");
        std::exit(1);
    }
    int status = 0;
    waitpid(pid, &status, 0);
    const double ms = std::chrono::duration<double, std::milli>(Clock::now() - start).count();
    if (!WIFEXITED(status) || WEXITSTATUS(status) != 0) {
        std::fprintf(stderr, "pelidromectl failed (status %d)\n", status);
        std::exit(1);
    }
    return ms;
}

void Lcd(const char* what, int length, int runs) {
    sim::VirtualBoard::Options options;
    options.pacing = true;
    auto board = sim::VirtualBoard::Create(options);
    if (!board) {
        std::perror("virtual board");
        std::exit(1);
    }
    const std::string line(static_cast<std::size_t>(length), 'X');
    const std::vector<std::string> args{"--port", board->SlavePath(), "--speed", std::to_string(kBaud), "lcd", line,
                                        line};
    RunOnce(args);  // page cache and dynamic loader warm, as on a machine in use
    std::vector<double> ms, inProcess;
    std::size_t sent = 0;
    for (int r = 0; r < runs; ++r) {  // interleaved, so the load hits both alike
        const std::size_t before = board->ReceivedCount();
        ms.push_back(RunOnce(args));
        sent += board->ReceivedCount() - before;
        inProcess.push_back(InProcess(board->SlavePath(), line));
    }
    const double bytes = static_cast<double>(sent) / runs;
    // Every byte sent is answered by one.
    const double wire = bytes * 2 * BITS_PER_CHARACTER * 1000.0 / kBaud;
    const double ratio = Median(ms) / wire;
    std::printf(
        "pelidromectl lcd, %s at %u bit/s: %.0f acknowledged bytes, wire %.2f ms, process start to exit %.2f ms "
        "(median of %d, best %.2f), ratio %.3f (target <= %.1f) %s\n",
        what, kBaud, bytes, wire, Median(ms), runs, *std::min_element(ms.begin(), ms.end()), ratio, kTarget,
        ratio <= kTarget ? "met" : "MISSED");
    std::printf("    the same update in-process meanwhile: %.2f ms, ratio %.3f; the tool's own share %.2f ms\n",
                Median(inProcess), Median(inProcess) / wire, Median(ms) - Median(inProcess));
}

}  // namespace

int main(int argc, char** argv) {
    const bool quick = argc > 1 && std::string(argv[1]) == "--quick";
    const int runs = quick ? 5 : 31;
    Lcd("two 40-character lines", 40, runs);
    Lcd("two 16-character lines", 16, runs);
}
