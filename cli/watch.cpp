#include <algorithm>
#include <cerrno>
#include <chrono>
#include <string>

#include "cli/commands.h"
#include "cli/interrupt.h"
#include "cli/messages.h"
#include "cli/standard_output.h"
#include "readings/iso_time.h"
#include "readings/reading_csv.h"

namespace {

// With its line break.
std::string Row(const Request& r, const std::string& time, BoardResult result, std::uint32_t sample) {
    if (r.csv) return ReadingCsvRow(time, result == BOARD_OK ? std::optional(sample) : std::nullopt);
    if (result != BOARD_OK) return time + "\n";
    return time + " " + FormatTemperature(TemperatureFromAdc(sample)) + "\n";
}

}  // namespace

ExitCode RunWatch(const Request& r, BoardPort& port) {
    using Clock = std::chrono::steady_clock;
    const auto interval = std::chrono::duration_cast<Clock::duration>(std::chrono::duration<double>(r.interval));
    // Appended to a file that has rows already, a second header would be
    // read as a row of data.
    if (r.csv && r.header && !StandardOutputHoldsData()) {
        const Written w = WriteStandardOutput(kReadingsCsvHeader);
        if (w == Written::Failed) return ReportOutputError(errno);
        if (w == Written::Interrupted) return EXIT_DONE;
    }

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
        // Reconnecting: a re-plugged adapter needs a new open; until then
        // the rows go on, empty.
        if (!port.IsOpen() && port.Open(r.port, r.speed)) SayReconnected(r.port);
        std::uint32_t sample = 0;
        const BoardResult result = port.IsOpen() ? ReadAdc(port.Handle(), 0, sample) : BOARD_IO_ERROR;
        // Each row whole, at once; a write blocked on a full pipe gives up on a stop.
        const Written w = WriteStandardOutput(Row(r, time, result, sample));
        if (w == Written::Failed) return ReportOutputError(errno);
        if (w == Written::Interrupted) break;
        if (result == BOARD_OK) continue;
        if (!port.IsOpen()) {
            status = EXIT_IO_ERROR;  // still gone: said so once already
            continue;
        }
        // The row's write came between: the cause is the one kept with the port.
        status = ReportFailure(result, r.port, PortExchangeError(port.Handle()));
        if (result != BOARD_IO_ERROR) continue;
        if (!r.reconnect) break;
        port.Close();
        SayReconnecting(r.port);
    }
    return status;
}
