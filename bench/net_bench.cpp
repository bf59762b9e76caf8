// Network ports against the pty path, in one run over loopback: the
// acknowledged byte and a paced full LCD update, straight on the board's pty,
// through the board's own RFC 2217 server (--listen) and through ser2net in
// front of the pty.
#include <algorithm>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <memory>
#include <string>
#include <vector>

#include "board/board_link.h"
#include "board/board_port.h"
#include "sim/virtual_board.h"
#include "tests/support/served_board.h"

namespace {

using Clock = std::chrono::steady_clock;

double Median(std::vector<double> v) {
    std::sort(v.begin(), v.end());
    return v[v.size() / 2];
}

[[noreturn]] void Fail(const std::string& what) {
    std::fprintf(stderr, "net_bench: %s\n", what.c_str());
    std::exit(1);
}

// 165 acknowledged bytes, two characters of 11 bits each, at 38400 bit/s.
constexpr double kWireMs = 165 * 2 * BITS_PER_CHARACTER * 1000.0 / 38400;

enum Path { Pty, Listen, Ser2net, kPaths };
const char* const kNames[] = {"pty", "--listen (RFC 2217)", "ser2net (RFC 2217)"};

// A board, what serves it, and the program's port to it.
struct Setup {
    std::unique_ptr<sim::VirtualBoard> board;
    ServedBoard served;
    BoardPort port;  // last, so that it closes first

    Setup(Path path, bool pacing) {
        sim::VirtualBoard::Options options;
        options.pacing = pacing;
        board = sim::VirtualBoard::Create(options);
        if (!board) Fail("no virtual board");
        const Serving how[] = {Serving::Pty, Serving::Listen, Serving::Ser2net};
        served = ServeBoard(*board, how[path]);
        if (served.name.empty()) Fail(served.error);
        if (!port.Open(served.name, 38400)) Fail("cannot open " + served.name);
    }
};

template <typename F>
double Time(F&& f) {
    const auto start = Clock::now();
    if (!f()) Fail("exchange failed");
    return std::chrono::duration<double, std::micro>(Clock::now() - start).count();
}

}  // namespace

int main(int argc, char** argv) {
    const bool quick = argc > 1 && std::string(argv[1]) == "--quick";
    const int rounds = quick ? 5 : 21, calls = quick ? 200 : 1000, updates = quick ? 3 : 11;

    std::vector<double> byteUs[kPaths], lcdMs[kPaths];
    {
        Setup s[] = {{Pty, false}, {Listen, false}, {Ser2net, false}};
        for (int r = 0; r < rounds; ++r) {  // interleaved, so drift hits all alike
            for (int p = 0; p < kPaths; ++p) {
                const double us = Time([&] {
                    for (int i = 0; i < calls; ++i)
                        if (SendByte(s[p].port.Handle(), CMD_LCD_START) != BOARD_OK) return false;
                    return true;
                });
                byteUs[p].push_back(us / calls);
                s[p].board->ClearTrace();
            }
        }
    }
    {
        Setup s[] = {{Pty, true}, {Listen, true}, {Ser2net, true}};
        const std::string line(40, 'X');
        for (int r = 0; r < updates; ++r) {
            for (int p = 0; p < kPaths; ++p) {
                lcdMs[p].push_back(Time([&] { return UpdateLcd(s[p].port.Handle(), line, line) == 1; }) / 1000);
                s[p].board->ClearTrace();
            }
        }
    }
    const double ptyByte = Median(byteUs[Pty]), ptyLcd = Median(lcdMs[Pty]);
    std::printf("acknowledged byte (unpaced):\n");
    for (int p = 0; p < kPaths; ++p)
        std::printf("  %-20s %7.1f us, %.2f x the pty path\n", kNames[p], Median(byteUs[p]), Median(byteUs[p]) / ptyByte);
    std::printf("full LCD update at 38400 bit/s, paced (wire limit %.2f ms):\n", kWireMs);
    for (int p = 0; p < kPaths; ++p) {
        const double ms = Median(lcdMs[p]);
        const double ratio = ms / ptyLcd;
        std::printf("  %-20s %7.2f ms, %.3f x the pty path, %.3f x the wire limit%s\n", kNames[p], ms, ratio,
                    ms / kWireMs, p == Pty ? "" : ratio <= 1.1 ? " (target <= 1.1: met)" : " (target <= 1.1: MISSED)");
    }
}
