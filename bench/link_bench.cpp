// Cost of the acknowledged byte exchange against the virtual board, as
// ratios to what the pty and the wire allow.
#include <poll.h>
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

namespace {

using Clock = std::chrono::steady_clock;

double Median(std::vector<double> v) {
    std::sort(v.begin(), v.end());
    return v[v.size() / 2];
}

// The least a write/poll/read exchange can cost on this pty.
bool RawExchange(int fd, std::uint8_t byte) {
    if (write(fd, &byte, 1) != 1) return false;
    pollfd p{fd, POLLIN, 0};
    if (poll(&p, 1, PORT_TIMEOUT_MS) != 1) return false;
    std::uint8_t reply = 0;
    return read(fd, &reply, 1) == 1 && reply == ACK_ACCEPTED;
}

template <typename F>
double MicrosecondsPerCall(int calls, F&& f) {
    const auto start = Clock::now();
    for (int i = 0; i < calls; ++i) {
        if (!f()) {
            std::fprintf(stderr, "exchange failed\n");
            std::exit(1);
        }
    }
    return std::chrono::duration<double, std::micro>(Clock::now() - start).count() / calls;
}

std::unique_ptr<sim::VirtualBoard> MakeBoard(bool pacing, std::chrono::milliseconds replyLatency = {}) {
    sim::VirtualBoard::Options options;
    options.pacing = pacing;
    options.replyLatency = replyLatency;
    auto board = sim::VirtualBoard::Create(options);
    if (!board) {
        std::perror("virtual board");
        std::exit(1);
    }
    return board;
}

BoardPort OpenPort(const sim::VirtualBoard& board, std::uint32_t baud) {
    BoardPort port(board.SlavePath(), baud);
    if (!port.IsOpen()) {
        std::perror("open");
        std::exit(1);
    }
    return port;
}

void AcknowledgedByte(int rounds, int calls) {
    auto board = MakeBoard(false);
    const BoardPort port = OpenPort(*board, 38400);
    std::vector<double> ours, raw;
    for (int r = 0; r < rounds; ++r) {  // interleaved, so drift hits both alike
        raw.push_back(MicrosecondsPerCall(calls, [&] { return RawExchange(port.Handle().fd, CMD_LCD_START); }));
        ours.push_back(MicrosecondsPerCall(calls, [&] { return SendByte(port.Handle(), CMD_LCD_START) == BOARD_OK; }));
        board->ClearTrace();
    }
    const double ratio = Median(ours) / Median(raw);
    std::printf("acknowledged byte: SendByte %.1f us, raw write/poll/read %.1f us, ratio %.3f (target <= 1.15) %s\n",
                Median(ours), Median(raw), ratio, ratio <= 1.15 ? "met" : "MISSED");
}

// 94.5 ms at 38400 bit/s: 165 acknowledged bytes, two characters each.
constexpr double kWireMs = 165 * 2 * BITS_PER_CHARACTER * 1000.0 / 38400;

struct LcdUpdateTiming {
    double medianMs = 0;
    double outsideWindow = 0;  // replies a run outside the pacing's compensation window
};

// A full two-line update at 38400 bit/s, each reply held replyLatency after
// it is through the wire.
LcdUpdateTiming TimeLcdUpdates(int runs, std::chrono::milliseconds replyLatency) {
    auto board = MakeBoard(true, replyLatency);
    const BoardPort port = OpenPort(*board, 38400);
    const std::string line(40, 'X');
    std::vector<double> ms;
    const std::size_t outsideBefore = board->PacedOutsideWindow();
    for (int r = 0; r < runs; ++r) {
        const auto start = Clock::now();
        if (UpdateLcd(port.Handle(), line, line) != 1) {
            std::fprintf(stderr, "LCD update failed\n");
            std::exit(1);
        }
        ms.push_back(std::chrono::duration<double, std::milli>(Clock::now() - start).count());
        board->ClearTrace();
    }
    const std::size_t after = board->PacedOutsideWindow();
    return {Median(ms), static_cast<double>(after >= outsideBefore ? after - outsideBefore : after) / runs};
}

void FullLcdUpdate(int runs) {
    const LcdUpdateTiming t = TimeLcdUpdates(runs, {});
    const double ratio = t.medianMs / kWireMs;
    std::printf("full LCD update at 38400 bit/s: %.2f ms, wire limit %.2f ms, ratio %.3f (target <= 1.05) %s\n",
                t.medianMs, kWireMs, ratio, ratio <= 1.05 ? "met" : "MISSED");
    // The first byte of each update has no reply before it to be timed from.
    std::printf("  replies outside the pacing's compensation window: %.1f of 165 an update (the first byte of one may be)\n",
                t.outsideWindow);
}

// What a USB adapter's latency timer costs: the same update with every reply
// held as an FTDI adapter holds it by default (16 ms) and with low latency
// (1 ms). Figures, not targets: the README's come from here.
void FullLcdUpdateBehindAdapter(int runs) {
    for (const int latency : {16, 1}) {
        const double ms = TimeLcdUpdates(runs, std::chrono::milliseconds(latency)).medianMs;
        std::printf("full LCD update at 38400 bit/s behind a %d ms latency timer: %.0f ms, %.1f times the wire's %.1f ms\n",
                    latency, ms, ms / kWireMs, kWireMs);
    }
}

}  // namespace

int main(int argc, char** argv) {
    const bool quick = argc > 1 && std::string(argv[1]) == "--quick";
    AcknowledgedByte(quick ? 5 : 31, quick ? 200 : 2000);
    FullLcdUpdate(quick ? 3 : 21);
    FullLcdUpdateBehindAdapter(quick ? 1 : 5);
}
