#include <algorithm>
#include <chrono>
#include <cstdio>
#include <string>

#include "cli/commands.h"
#include "cli/interrupt.h"
#include "cli/iso_time.h"
#include "cli/messages.h"

namespace {

std::string Row(const Request& r, const std::string& time, BoardResult result, std::uint32_t sample) {
    if (result != BOARD_OK) return r.csv ? time + ",," : time;
    const double celsius = TemperatureFromAdc(sample);
    if (!r.csv) return time + " " + FormatTemperature(celsius);
    char value[64];
    std::snprintf(value, sizeof value, "%.1f,%u", celsius, sample);  // no padding inside a field
    return time + "," + value;
}

}  // namespace

ExitCode RunWatch(const Request& r, HANDLE& port) {
    using Clock = std::chrono::steady_clock;
    CatchInterrupt();
    const auto interval = std::chrono::duration_cast<Clock::duration>(std::chrono::duration<double>(r.interval));
    if (r.csv) std::puts("time,celsius,sample");
    std::fflush(stdout);

    ExitCode status = EXIT_DONE;
    auto due = Clock::now();
    for (long n = 0; r.count == 0 || n < r.count; ++n) {
        if (n > 0) {
            // A reading that overran its slot delays the next, never doubles it.
            due = std::max(due + interval, Clock::now());
            if (!SleepUnlessInterrupted(due)) break;
        }
        if (InterruptRequested()) break;
        const std::string time = LocalTimestamp(std::chrono::system_clock::now());
        if (port == INVALID_HANDLE_VALUE) {
            // Reconnecting: a re-plugged adapter needs a new open.
            port = OpenBoardPort(r.port.c_str(), r.speed);
            if (port == INVALID_HANDLE_VALUE) {
                std::puts(Row(r, time, BOARD_IO_ERROR, 0).c_str());
                std::fflush(stdout);
                status = EXIT_IO_ERROR;
                continue;
            }
            SayReconnected(r.port);
        }
        std::uint32_t sample = 0;
        const BoardResult result = ReadAdc(port, 0, sample);
        std::puts(Row(r, time, result, sample).c_str());
        std::fflush(stdout);  // each row whole, at once
        if (result == BOARD_OK) continue;
        status = ReportFailure(result, r.port);
        if (result != BOARD_IO_ERROR) continue;
        if (!r.reconnect) break;
        CloseBoardPort(port);
        port = INVALID_HANDLE_VALUE;
        SayReconnecting(r.port);
    }
    return status;
}
